// TWinControl: the window handle and its life cycle, children and z-order,
// tab order and focus, the key pipeline, reflection of notifications,
// alignment and anchors; raw-window subclassing through object instances.
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/gui/syscolors.h"
#include "platform/gui/win_internal.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/gui/win_paint.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/controls_internal.h"
#include "platform/vcl/forms.h"
#include "platform/rtl/scopeguard.h"

// Ties native window handles to TWinControl objects and implements the windowed control: creating
// and destroying its window, keeping its children, tab order and z-order, routing keys and
// notifications, and laying out its children by alignment and anchors. A global map binds each
// HWND to its control. While CreateWindowEx runs, a stack lets VclWndProc bind the new window on
// its first message. Messages then pass VclWndProc → MainWndProc → Perform → WndProc → Dispatch to
// the CM_/WM_/CN_ handlers. A fixed pool of 256 window procedures forwards raw windows to method
// objects. Many steps guard with Survives or TComponentRef because event handlers may free the
// control mid-call; VclRecreatingFocus counts running CMRecreateWnd calls.
int32_t VclRecreatingFocus = 0;

namespace {

// Each bound window maps to its control. FindControl reads it, VclBindHandle inserts, and
// VclUnbindHandle erases. A function-local static, so it exists before the first lookup whatever
// the order of static initialisation.
std::unordered_map<HWND, TWinControl*>& HandleMap() {
  static std::unordered_map<HWND, TWinControl*> map;
  return map;
}

// Controls whose CreateWindowEx is running: the first message of a new
// window of one of our classes binds it to the innermost one.
std::vector<TWinControl*>& CreationStack() {
  static std::vector<TWinControl*> stack;
  return stack;
}

// The procedure each class of ours stands in for (lower-case class name).
std::map<String, WNDPROC>& ClassProcs() {
  // Keyed through ClassKey, so lookups ignore the case of the class name. CreateWnd rewrites the
  // entry on every creation, so the last control created with a class name decides the procedure
  // its ownerless windows fall back to.
  static std::map<String, WNDPROC> procs;
  return procs;
}

// Child window ids start at 0x100. When the 16-bit counter overflows to 0 it restarts at 0x100, so
// ids below 0x100 are never handed out. WMReflected matches WM_MEASUREITEM to a child through this
// id.
uint16_t gNextControlId = 0x100;

String ClassKey(const String& name) { return LowerCase(name); }

// An unknown class, a null entry or VclWndProc itself all give DefWindowProc. Returning VclWndProc
// would send the unbound window straight back into VclWndProc.
WNDPROC ClassProcOf(HWND hwnd) {
  auto it = ClassProcs().find(ClassKey(GetClassNameString(hwnd)));
  if (it == ClassProcs().end() || it->second == nullptr || it->second == VclWndProc) return DefWindowProc;
  return it->second;
}

// ---- Object instances -------------------------------------------------------------

constexpr size_t kInstanceCount = 256;

// Used marks a taken slot. Method is the callable its InstanceProc<N> forwards to; it is null
// while the slot is free.
struct TInstanceSlot {
  TWndMethod Method;
  bool Used = false;
};

std::array<TInstanceSlot, kInstanceCount>& InstanceSlots() {
  static std::array<TInstanceSlot, kInstanceCount> slots;
  return slots;
}

// Each N instantiates a separate function with its own address, so the slot index is carried by
// the procedure address itself. The method is copied first, so freeing the slot during the call
// does not destroy the callable that is running. Exceptions go to Application->HandleException and
// are rethrown only when there is no application.
template <size_t N>
LRESULT InstanceProc(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TWndMethod method = InstanceSlots()[N].Method;  // the slot may be freed meanwhile
  if (!method) return DefWindowProc(hwnd, msg, wParam, lParam);
  TMessage m = MakeMessage(msg, wParam, lParam);
  try {
    method(m);
  } catch (...) {
    if (Application == nullptr) throw;
    Application->HandleException(nullptr);
  }
  return m.Result;
}

// Expands the index sequence into one InstanceProc instantiation per slot, so entry i of the table
// serves slot i.
template <size_t... I>
constexpr std::array<WNDPROC, sizeof...(I)> MakeInstanceTable(std::index_sequence<I...>) {
  return {&InstanceProc<I>...};
}

// Built once on first use. MakeObjectInstance and FreeObjectInstance both translate between slot
// index and procedure through this table.
const std::array<WNDPROC, kInstanceCount>& InstanceTable() {
  static const std::array<WNDPROC, kInstanceCount> table =
      MakeInstanceTable(std::make_index_sequence<kInstanceCount>());
  return table;
}

}  // namespace

// ================================================================================
// Binding windows to controls
// ================================================================================

TWinControl* FindControl(HWND Handle) {
  // A null handle gives null without touching the map.
  if (Handle == nullptr) return nullptr;
  auto it = HandleMap().find(Handle);
  return it == HandleMap().end() ? nullptr : it->second;
}

void VclBindHandle(HWND hwnd, TWinControl* Control) { HandleMap()[hwnd] = Control; }

void VclUnbindHandle(HWND hwnd) {
  auto it = HandleMap().find(hwnd);
  if (it != HandleMap().end()) HandleMap().erase(it);
}

// Entry point for every window of a class registered by CreateWnd. An unbound window goes to the
// innermost control whose CreateWindowEx is running, provided that control has no handle yet. This
// is how the messages sent before CreateWindowEx returns reach the control. Any other unbound
// window gets its class's native procedure.
LRESULT VclWndProc(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* c = FindControl(hwnd);
  if (c == nullptr) {
    auto& stack = CreationStack();
    if (!stack.empty() && stack.back()->FHandle == nullptr) {
      c = stack.back();
      c->FHandle = hwnd;
      VclBindHandle(hwnd, c);
    } else {
      // A window that outlived its control (destruction deferred by the
      // window system): the class's own procedure.
      return CallWindowProc(ClassProcOf(hwnd), hwnd, msg, wParam, lParam);
    }
  }
  // The raw message is wrapped so the handlers can set Result, which becomes the procedure's
  // return value.
  TMessage m = MakeMessage(msg, wParam, lParam);
  c->MainWndProc(m);
  return m.Result;
}

// Takes the first free slot by linear scan and returns that slot's fixed procedure. With all 256
// slots taken it throws EOutOfResources.
WNDPROC MakeObjectInstance(TWndMethod Method) {
  auto& slots = InstanceSlots();
  for (size_t i = 0; i < kInstanceCount; ++i) {
    if (!slots[i].Used) {
      slots[i].Used = true;
      slots[i].Method = std::move(Method);
      return InstanceTable()[i];
    }
  }
  throw EOutOfResources("Out of system resources");
}

// An address that is not in the table is ignored. Clearing Method makes any later call of that
// procedure fall through to DefWindowProc.
void FreeObjectInstance(WNDPROC Instance) {
  auto& table = InstanceTable();
  for (size_t i = 0; i < kInstanceCount; ++i) {
    if (table[i] == Instance) {
      InstanceSlots()[i].Method = nullptr;
      InstanceSlots()[i].Used = false;
      return;
    }
  }
}

// ================================================================================
// TWinControl: life cycle
// ================================================================================

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
  // The brush starts with the control's colour. Any later change to the brush repaints the control
  // through BrushChanged.
  FBrush = std::make_unique<TBrush>();
  FBrush->SetColor(FColor);
  FBrush->OnChange = [this](TObject* Sender) { BrushChanged(Sender); };
}

// Destroying runs before anything else is torn down. RemoveFocus(true) lets the parent form drop
// this control if it holds the focus.
TWinControl::~TWinControl() {
  Destroying();
  if (FParent != nullptr) RemoveFocus(true);
  // The parent destroys its children, whoever owns them.
  while (!FWinControls.empty() || !FControls.empty()) {
    // Windowed children are deleted first, then graphic ones, each list from its back. A windowed
    // child also leaves the tab list.
    TControl* c;
    if (!FWinControls.empty()) {
      c = FWinControls.back();
      FWinControls.pop_back();
      FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), c), FTabList.end());
    } else {
      c = FControls.back();
      FControls.pop_back();
    }
    // Clearing FParent before delete means the child's destructor sees no parent, so it skips
    // RemoveFocus and does not come back to this control.
    c->FParent = nullptr;
    delete c;
  }
  // The window is unbound before DestroyWindow. Messages sent while it is destroyed then find no
  // control and go to the class's native procedure through VclWndProc's fallback.
  if (FHandle != nullptr) {
    HWND h = FHandle;
    FreeDeviceContextsOf(h);
    VclUnbindHandle(h);
    FHandle = nullptr;
    FShowing = false;
    DestroyWindow(h);
  }
}

void TWinControl::BrushChanged(TObject*) { Invalidate(); }

// Creates the window on first use, so reading Handle can build this window and all its ancestors'
// windows.
HWND TWinControl::Handle() {
  HandleNeeded();
  return FHandle;
}

void TWinControl::HandleNeeded() {
  if (FHandle != nullptr) return;
  // Ancestors are created before this window, because CreateParams names the parent's handle as
  // the owner window.
  if (FParent != nullptr) FParent->HandleNeeded();
  CreateHandle();
}

// Builds the parameters from scratch each time from the current fields: text, bounds, enabled, tab
// stop and csAcceptsControls. With no parent control, WndParent is FParentWindow, which may be
// null. CreateWnd rejects that for WS_CHILD. The window class is named after ClassName(). Its
// lpfnWndProc, DefWindowProc here, becomes FDefWndProc, the procedure that unhandled messages
// reach.
void TWinControl::CreateParams(TCreateParams& Params) {
  Params = TCreateParams();
  Params.Caption = FText;
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (FControlStyle.Contains(TControlStyleItem::csAcceptsControls)) {
    Params.Style |= WS_CLIPCHILDREN;
    Params.ExStyle |= WS_EX_CONTROLPARENT;
  }
  if (!Enabled()) Params.Style |= WS_DISABLED;
  if (FTabStop) Params.Style |= WS_TABSTOP;
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
  Params.WndParent = FParent != nullptr ? FParent->Handle() : FParentWindow;
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  Params.WindowClass.lpfnWndProc = DefWindowProc;
  Params.WindowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  Params.WinClassName = ClassName();
}

// Copies an existing system class's settings, so FDefWndProc becomes that class's procedure. The
// class name is cleared, so WinClassName from CreateParams is still used. If the class is not
// found, Params are left unchanged.
void TWinControl::CreateSubClass(TCreateParams& Params, const char* ControlClassName) {
  WNDCLASS wc;
  if (!GetClassInfo(nullptr, ControlClassName, &wc)) return;
  Params.WindowClass = wc;
  Params.WindowClass.lpszClassName = nullptr;
}

// Order: gather parameters, remember the native procedure, make sure the class is registered with
// VclWndProc, record the class's fallback procedure, create the window, then give it the font and
// read back its real bounds.
void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  if ((params.Style & WS_CHILD) != 0 && params.WndParent == nullptr)
    throw EInvalidOperation("Control '%s' has no parent window", {Name()});
  FDefWndProc = params.WindowClass.lpfnWndProc != nullptr ? params.WindowClass.lpfnWndProc : DefWindowProc;

  WNDCLASS existing;
  const bool registered = GetClassInfo(nullptr, params.WinClassName.c_str(), &existing);
  // A class already registered with another procedure is registered again with VclWndProc, so
  // every window of this class enters through VclWndProc.
  if (!registered || existing.lpfnWndProc != VclWndProc) {
    if (registered) UnregisterClass(params.WinClassName.c_str(), nullptr);
    WNDCLASS wc = params.WindowClass;
    wc.lpfnWndProc = VclWndProc;
    wc.lpszClassName = params.WinClassName.c_str();
    if (RegisterClass(wc) == 0) throw EOutOfResources("Error creating window class");
  }
  ClassProcs()[ClassKey(params.WinClassName)] = FDefWndProc;

  CreateWindowHandle(params);
  if (FHandle == nullptr) throw EOutOfResources("Error creating window");
  Perform(WM_SETFONT, reinterpret_cast<WPARAM>(FFont->Handle()), 0);
  UpdateBounds();
  if (AutoSize()) DoAutoSize();
}

// Only child windows get an id; top-level windows pass 0, because the same argument is their menu.
void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  intptr_t id = 0;
  if ((Params.Style & WS_CHILD) != 0) {
    id = gNextControlId++;
    if (gNextControlId == 0) gNextControlId = 0x100;
  }
  // The stack entry lets VclWndProc bind this control during creation. ScopeExit pops it even when
  // an exception leaves CreateWindowEx.
  CreationStack().push_back(this);
  HWND h;
  {
    auto cleanup = ScopeExit([&] { CreationStack().pop_back(); });
    h = CreateWindowEx(Params.ExStyle, Params.WinClassName.c_str(), Params.Caption.c_str(), Params.Style, Params.X,
                       Params.Y, Params.Width, Params.Height, Params.WndParent, reinterpret_cast<HMENU>(id), nullptr,
                       Params.Param);
  }
  // A failed creation may already have been bound by VclWndProc on an early message; that binding
  // is undone.
  if (h == nullptr) {
    if (FHandle != nullptr) VclUnbindHandle(FHandle);
    FHandle = nullptr;
    return;
  }
  // The window is bound here if no message reached VclWndProc during creation.
  if (FHandle != h) {
    if (FHandle != nullptr) VclUnbindHandle(FHandle);
    FHandle = h;
    VclBindHandle(h, this);
  }
}

// FWinControls runs from bottom to top. The window is placed just below the nearest later sibling
// that has a window, or at the top if none has one. Example: list [A,B,C]; when B gets its window
// it goes under C's window if C has one, otherwise on top.
void TWinControl::PlaceWindowInZOrder() {
  if (FParent == nullptr || FHandle == nullptr) return;
  auto& list = FParent->FWinControls;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  HWND above = HWND_TOP;
  for (++it; it != list.end(); ++it)
    if ((*it)->FHandle != nullptr) {
      above = (*it)->FHandle;
      break;
    }
  SetWindowPos(FHandle, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::CreateHandle() {
  if (FHandle != nullptr) return;
  // csCreating is set only for CreateWnd and is cleared by ScopeExit even if creation throws.
  FControlState.Include(TControlStateItem::csCreating);
  {
    auto cleanup = ScopeExit([&] { FControlState.Exclude(TControlStateItem::csCreating); });
    CreateWnd();
  }
  PlaceWindowInZOrder();
  // Positions were given against a client area guessed before the window
  // existed; measure the anchors again against the real one.
  for (TControl* c : FControls) c->UpdateAnchorRules();
  for (TWinControl* c : FWinControls) c->UpdateAnchorRules();
  Realign();
}

// Children's windows are destroyed before this one, through a copy of the list.
void TWinControl::DestroyHandle() {
  if (FHandle == nullptr) return;
  std::vector<TWinControl*> children = FWinControls;
  for (TWinControl* c : children) c->DestroyHandle();
  DestroyWnd();
}

void TWinControl::DestroyWnd() {
  // The window's current text is kept in FText, so the next CreateParams gives it as the caption
  // of the recreated window.
  FSavedText = GetText();
  FText = FSavedText;
  FreeDeviceContextsOf(FHandle);
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  HWND h = FHandle;
  if (h == nullptr) return;
  // Both the flag and the state bit are set: WMSize and WMMove test FDestroyingHandle,
  // WMWindowPosChanged tests csDestroyingHandle. All three then skip UpdateBounds, so the bounds
  // are not taken from the dying window.
  FControlState.Include(TControlStateItem::csDestroyingHandle);
  FDestroyingHandle = true;
  {
    auto cleanup = ScopeExit([&] {
      FControlState.Exclude(TControlStateItem::csDestroyingHandle);
      FDestroyingHandle = false;
    });
    DestroyWindow(h);
  }
  // Destruction may be deferred while the window is in a dispatch: the
  // control lets go of it now.
  if (FHandle == h) {
    VclUnbindHandle(h);
    FHandle = nullptr;
    FShowing = false;
  }
}

// The last message a window receives. The native procedure sees it first, and then the control
// forgets the window.
void TWinControl::WMNCDestroy(TMessage& Message) {
  DefaultHandler(Message);
  if (FHandle != nullptr) {
    FreeDeviceContextsOf(FHandle);
    VclUnbindHandle(FHandle);
  }
  FHandle = nullptr;
  FShowing = false;
}

void TWinControl::RecreateWnd() {
  // Without a window nothing happens. The next HandleNeeded creates the window with the current
  // parameters anyway.
  if (FHandle != nullptr) Perform(CM_RECREATEWND, 0, 0);
}

void TWinControl::CMRecreateWnd(TMessage&) {
  // Focus is read before the window goes, because the new window cannot have it yet.
  const bool wasFocused = Focused();
  FRecreating = true;
  ++VclRecreatingFocus;
  {
    // ScopeFail undoes the flag and the counter only when an exception leaves the block. On the
    // normal path they are undone after the focus is restored.
    auto cleanup = ScopeFail([&] {
      --VclRecreatingFocus;
      FRecreating = false;
    });
    DestroyHandle();
    // UpdateControlState creates the window again if the control is showing; otherwise FHandle
    // stays null and no focus is set.
    UpdateControlState();
  }
  if (wasFocused && FHandle != nullptr) ::SetFocus(FHandle);
  --VclRecreatingFocus;
  FRecreating = false;
}

void TWinControl::SetParentWindow(HWND Value) {
  // Only a control with no parent control uses a parent window. Setting the same value is a no-op.
  if (FParent != nullptr || FParentWindow == Value) return;
  // A live window moving to another non-null parent window is reparented in place. Clearing the
  // parent window, or setting one before a window exists, destroys the window and lets
  // UpdateControlState decide whether to create it again.
  if (FHandle != nullptr && Value != nullptr) {
    FParentWindow = Value;
    ::SetParent(FHandle, Value);
    return;
  }
  DestroyHandle();
  FParentWindow = Value;
  UpdateControlState();
}

void TWinControl::DefWndProc(TMessage& Message) {
  // With no window the message keeps the Result it had.
  if (FHandle == nullptr) return;
  Message.Result = CallWindowProc(FDefWndProc != nullptr ? FDefWndProc : DefWindowProc, FHandle, Message.Msg,
                                  Message.WParam, Message.LParam);
}

void TWinControl::DefaultHandler(TMessage& Message) {
  if (FHandle != nullptr)
    DefWndProc(Message);
  else
    TControl::DefaultHandler(Message);
}

// Exceptions never propagate into the window system: they go to the application's handler, or to
// stderr when there is none.
void TWinControl::MainWndProc(TMessage& Message) {
  try {
    Perform(Message);
  } catch (...) {
    if (Application == nullptr) {
      std::fprintf(stderr, "exception in a window procedure without an application\n");
      return;
    }
    Application->HandleException(this);
  }
}

String TWinControl::GetText() {
  // Without a window the stored FText is the text; with one, TControl::GetText is used.
  if (FHandle == nullptr) return FText;
  return TControl::GetText();
}

// ---- Showing ------------------------------------------------------------------------

void TWinControl::UpdateShowing() {
  // Controls being read from a stream are never shown.
  const bool show = FVisible && !FControlState.Contains(TControlStateItem::csReadingState);
  if (show) {
    // This window is created before the children's, so they find their parent handle.
    if (FHandle == nullptr) CreateHandle();
    // A child form's OnShow may free it, another child or this control.
    const std::vector<TWinControl*> children = FWinControls;
    for (TWinControl* c : children)
      if (std::find(FWinControls.begin(), FWinControls.end(), c) != FWinControls.end() &&
          !Survives([c] { c->UpdateShowing(); }))
        return;
  }
  // CM_SHOWINGCHANGED is sent only when the showing state really changes. If its handler throws,
  // ScopeFail restores the previous FShowing.
  if (FHandle != nullptr && FShowing != show) {
    FShowing = show;
    auto cleanup = ScopeFail([&] { FShowing = !show; });
    Perform(CM_SHOWINGCHANGED, 0, 0);
  }
}

// Climbs to the root control; any ancestor that is not showing ends the call.
void TWinControl::UpdateControlState() {
  TWinControl* root = this;
  while (root->FParent != nullptr) {
    root = root->FParent;
    if (!root->FShowing) return;
  }
  // Only a tree rooted in a form, in a foreign parent window, or in this control itself with a
  // window is updated. Example: a button on a panel that is on no form and has no parent window is
  // left as it is.
  if (dynamic_cast<TCustomForm*>(root) != nullptr || root->FParentWindow != nullptr ||
      (root == this && FHandle != nullptr))
    UpdateShowing();
}

// Shows or hides the window without moving, sizing, reordering or activating it.
void TWinControl::CMShowingChanged(TMessage&) {
  const uint32_t flags =
      SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (FShowing ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0, flags);
}

// Moving the focus away fires OnExit, whose handler may free the control.
void TWinControl::CMVisibleChanged(TMessage&) {
  if (!FVisible && FParent != nullptr && !Survives([this] { RemoveFocus(false); })) return;
  UpdateControlState();
}

// A disabled control first gives up the focus. Then the window follows Enabled() and the control
// is repainted.
void TWinControl::CMEnabledChanged(TMessage&) {
  if (!Enabled() && FParent != nullptr && !Survives([this] { RemoveFocus(false); })) return;
  if (FHandle != nullptr) EnableWindow(FHandle, Enabled());
  Invalidate();
}

void TWinControl::CMFontChanged(TMessage&) {
  Invalidate();
  if (FHandle != nullptr) Perform(WM_SETFONT, reinterpret_cast<WPARAM>(FFont->Handle()), 0);
  // Children hear of the new parent font through a broadcast of CM_PARENTFONTCHANGED.
  NotifyControls(CM_PARENTFONTCHANGED);
}

void TWinControl::CMColorChanged(TMessage&) {
  FBrush->SetColor(FColor);
  Invalidate();
  // The brush and the children follow the new colour.
  NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::CMShowHintChanged(TMessage&) { NotifyControls(CM_PARENTSHOWHINTCHANGED); }

void TWinControl::CMCursorChanged(TMessage&) {
  // Nothing happens while the mouse is captured.
  if (FHandle == nullptr || GetCapture() != nullptr) return;
  TPoint p;
  GetCursorPos(&p);
  // Only when the pointer is over this very window is WM_SETCURSOR sent, as if the mouse had moved
  // over the client area, so the new cursor shows without waiting for the mouse to move.
  if (WindowFromPoint(p) == FHandle)
    SendMessage(FHandle, WM_SETCURSOR, reinterpret_cast<WPARAM>(FHandle), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void TWinControl::CMTextChanged(TMessage&) {
  // Without a window, a control with csSetCaption is repainted for the new text.
  if (FHandle == nullptr && FControlStyle.Contains(TControlStyleItem::csSetCaption)) Invalidate();
}

void TWinControl::CMInvalidate(TMessage&) {
  // The background is erased unless the control is csOpaque.
  if (FHandle != nullptr) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(TControlStyleItem::csOpaque));
}

// ---- Geometry ---------------------------------------------------------------------------

// The window's own size messages, the children's and its own OnResize may
// free the control on the way: nothing of it is touched after.
void TWinControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // CheckNewSize may refuse the size, and an unchanged rectangle does nothing.
  if (!CheckNewSize(AWidth, AHeight)) return;
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  const bool sized = AWidth != FWidth || AHeight != FHeight;
  // A live window that is not minimized is moved by the window system and its bounds are read
  // back. A minimized window, or none, just takes the values.
  if (FHandle != nullptr && !IsIconic(FHandle)) {
    // The handle is copied, so the call does not read a member of a control that may be gone.
    const HWND handle = FHandle;
    if (!Survives([&] { SetWindowPos(handle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE); }))
      return;
    if (FHandle != nullptr) UpdateBounds();
  } else {
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    UpdateAnchorRules();
  }
  // Only a change of size realigns the children and fires Resize. RequestAlign follows in both
  // cases.
  if (sized && (!Survives([this] { Realign(); }) || !Survives([this] { Resize(); }))) return;
  RequestAlign();
}

// Child windows' screen rectangles are mapped into the parent's client coordinates before
// comparison. Anchor rules are measured again only when something changed.
void TWinControl::UpdateBounds() {
  if (FHandle == nullptr) return;
  TRect r;
  GetWindowRect(FHandle, &r);
  if ((GetWindowLong(FHandle, GWL_STYLE) & WS_CHILD) != 0) {
    if (HWND p = GetParent(FHandle)) MapWindowPoints(nullptr, p, &r);
  }
  if (r.Left != FLeft || r.Top != FTop || r.Width() != FWidth || r.Height() != FHeight) {
    UpdateBoundsRect(r);
    UpdateAnchorRules();
  }
}

// With a window the real client rectangle is used, otherwise the one TControl computes.
TRect TWinControl::ClientRect() {
  if (FHandle != nullptr) {
    TRect r;
    ::GetClientRect(FHandle, &r);
    return r;
  }
  return TControl::ClientRect();
}

// Screen position of the client area's top-left corner. A control with neither window nor parent
// uses its own position.
TPoint TWinControl::ClientOrigin() {
  if (FHandle != nullptr) {
    TPoint p{0, 0};
    ::ClientToScreen(FHandle, &p);
    return p;
  }
  if (FParent != nullptr) return TControl::ClientOrigin();
  return TPoint{FLeft, FTop};
}

void TWinControl::SetClientSize(const TPoint& Value) { TControl::SetClientSize(Value); }

// AdjustClientRect shrinks the children's area by this width on every side, so a change realigns
// them.
void TWinControl::SetBorderWidth(int32_t Value) {
  if (FBorderWidth == Value) return;
  FBorderWidth = Value;
  Realign();
  Invalidate();
}

void TWinControl::WMSize(TMessage& Message) {
  // The default handler runs after the bounds are read, so a native class sizing its children here
  // sees the new size.
  if (!FDestroyingHandle) UpdateBounds();
  // A native class may size its children here (a rebar its bands), and a
  // child's OnResize may free this control.
  if (!Survives([&] { DefaultHandler(Message); })) return;
  if (!Survives([this] { Realign(); })) return;  // a child's OnResize freed it
  Resize();
}

void TWinControl::WMMove(TMessage& Message) {
  // Bounds are not read from a window that is being destroyed.
  if (!FDestroyingHandle) UpdateBounds();
  DefaultHandler(Message);
}

void TWinControl::WMWindowPosChanged(TMessage& Message) {
  if (!FControlState.Contains(TControlStateItem::csDestroyingHandle)) UpdateBounds();
  DefaultHandler(Message);
}

// In a visible window SW_SCROLLCHILDREN moves the child windows, and their bounds are read back.
// In a hidden one each child window is moved explicitly. Graphic children and windowed children
// without a window just shift their fields.
void TWinControl::ScrollBy(int32_t DeltaX, int32_t DeltaY) {
  const bool visible = FHandle != nullptr && IsWindowVisible(FHandle);
  if (visible)
    ScrollWindowEx(FHandle, DeltaX, DeltaY, nullptr, nullptr, nullptr, nullptr,
                   SW_INVALIDATE | SW_ERASE | SW_SCROLLCHILDREN);
  // A snapshot of all children, graphic ones first.
  std::vector<TControl*> all;
  for (int32_t i = 0; i < ControlCount(); ++i) all.push_back(Controls(i));
  for (TControl* c : all) {
    auto* w = dynamic_cast<TWinControl*>(c);
    if (w == nullptr || w->FHandle == nullptr) {
      c->FLeft += DeltaX;
      c->FTop += DeltaY;
    } else if (!visible) {
      SetWindowPos(w->FHandle, nullptr, w->FLeft + DeltaX, w->FTop + DeltaY, w->FWidth, w->FHeight,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      w->UpdateBounds();
    }
  }
  Realign();
}

// ---- Z-order ---------------------------------------------------------------------------------

void TWinControl::SetZOrder(bool TopMost) {
  if (FParent != nullptr) {
    auto& list = FParent->FWinControls;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
      list.erase(it);
      if (TopMost)
        list.push_back(this);
      else
        list.insert(list.begin(), this);
    }
    if (FHandle != nullptr)
      SetWindowPos(FHandle, TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
  // A control without a parent is reordered with activation allowed.
  if (FHandle != nullptr) SetWindowPos(FHandle, TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// An unknown child is ignored. Order is clamped after removal. Example: [A,B,C], A to 5 → [B,C]
// clamps 5 to 2 → [B,C,A].
void TWinControl::SetChildOrder(TWinControl* Child, int32_t Order) {
  auto& list = FWinControls;
  auto it = std::find(list.begin(), list.end(), Child);
  if (it == list.end()) return;
  list.erase(it);
  Order = std::clamp<int32_t>(Order, 0, int32_t(list.size()));
  list.insert(list.begin() + Order, Child);
  Child->PlaceWindowInZOrder();
}

// ================================================================================
// Children
// ================================================================================

TControl* TWinControl::Controls(int32_t Index) const {
  if (Index < 0 || Index >= ControlCount()) throw EListError("List index out of bounds (%d)", {Index});
  if (size_t(Index) < FControls.size()) return FControls[size_t(Index)];
  return FWinControls[size_t(Index) - FControls.size()];
}

// Walks up the parent chain, so the control contains itself and all its descendants.
bool TWinControl::ContainsControl(TControl* Control) const {
  while (Control != nullptr && Control != this) Control = Control->FParent;
  return Control == this;
}

// Pos is in this control's client coordinates. Windowed children are tried before graphic ones,
// each from the top of its list down. The point is tried against the child's ClientRect laid at
// the child's origin, and the child must answer CM_HITTEST with non-zero.
TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls) {
  auto hit = [&](TControl* c) {
    TPoint p{Pos.X - c->FLeft, Pos.Y - c->FTop};
    return PtInRect(c->ClientRect(), p) && c->FVisible && (c->Enabled() || AllowDisabled) &&
           c->Perform(CM_HITTEST, 0, PointToLParam(p)) != 0;
  };
  if (AllowWinControls)
    for (size_t i = FWinControls.size(); i-- > 0;)
      if (hit(FWinControls[i])) return FWinControls[i];
  for (size_t i = FControls.size(); i-- > 0;)
    if (hit(FControls[i])) return FControls[i];
  return nullptr;
}

// Each child is asked in the snapshot's order. The first non-zero Result stops the broadcast and
// stays in Message.
void TWinControl::Broadcast(TMessage& Message) {
  std::vector<TControl*> all;
  for (int32_t i = 0; i < ControlCount(); ++i) all.push_back(Controls(i));
  // Children gone meanwhile are left out (by address: they may be freed).
  auto child = [this](TControl* c) {
    return std::find(FControls.begin(), FControls.end(), c) != FControls.end() ||
           std::find(FWinControls.begin(), FWinControls.end(), c) != FWinControls.end();
  };
  for (TControl* c : all) {
    if (!child(c)) continue;
    // A child's handler may free this control.
    if (!Survives([&] { c->Perform(Message); }) || Message.Result != 0) return;
  }
}

void TWinControl::NotifyControls(uint32_t Msg) {
  TMessage m = MakeMessage(Msg, 0, 0);
  Broadcast(m);
}

// A control is moved here from any former parent. Windowed children go to the top of the z-order
// and the end of the tab list. Their own parent window is dropped, because this control now
// parents them.
void TWinControl::InsertControl(TControl* AControl) {
  if (AControl == nullptr || AControl->FParent == this) return;
  if (AControl->FParent != nullptr) AControl->FParent->RemoveControl(AControl);
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    FWinControls.push_back(w);
    FTabList.push_back(w);
    if (w->FParentWindow != nullptr) w->FParentWindow = nullptr;
  } else {
    FControls.push_back(AControl);
  }
  AControl->FParent = this;
  // The child takes on this control's colour, font and hint setting.
  AControl->Perform(CM_PARENTCOLORCHANGED, 0, 0);
  AControl->Perform(CM_PARENTFONTCHANGED, 0, 0);
  AControl->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
  // A windowed child may get its window now. A graphic one is painted on this window.
  if (auto* w = dynamic_cast<TWinControl*>(AControl))
    w->UpdateControlState();
  else if (FHandle != nullptr)
    AControl->Invalidate();
  // The alignment fires the children's OnResize, which may free this control.
  if (!Survives([&] { AlignControl(AControl); })) return;
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
}

void TWinControl::RemoveControl(TControl* AControl) {
  if (AControl == nullptr || AControl->FParent != this) return;
  // While this control is being destroyed, no change notifications are sent and nothing is
  // realigned.
  const bool dying = ComponentState().Contains(TComponentStateItem::csDestroying);
  if (!dying) Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
  // During the control's own destructor it is only a TControl by now, and
  // its window is already gone.
  auto* w = dynamic_cast<TWinControl*>(AControl);
  // A windowed child gives up focus and its window. A graphic child's area on this window is
  // repainted.
  if (w != nullptr) {
    w->RemoveFocus(true);
    w->DestroyHandle();
  } else if (FHandle != nullptr) {
    AControl->InvalidateControl(AControl->FVisible, false);
  }
  FControls.erase(std::remove(FControls.begin(), FControls.end(), AControl), FControls.end());
  FWinControls.erase(std::remove(FWinControls.begin(), FWinControls.end(), AControl), FWinControls.end());
  FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), AControl), FTabList.end());
  AControl->FParent = nullptr;
  // A removed control stops holding the mouse capture.
  if (VclCaptureControl == AControl) SetCaptureControl(nullptr);
  if (!dying) {
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
    Realign();
  }
}

void TWinControl::ControlsListChanged(TControl*, bool) {}

// ================================================================================
// Focus and tab order
// ================================================================================

void TWinControl::RemoveFocus(bool Removing) {
  // Focus bookkeeping belongs to the parent form; without one, nothing is done.
  if (TCustomForm* f = GetParentForm(this)) f->DefocusControl(this, Removing);
}

TTabOrder TWinControl::TabOrder() const {
  // The position in the parent's tab list, or -1 without a parent or outside the list.
  if (FParent == nullptr) return -1;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? TTabOrder(-1) : TTabOrder(it - list.begin());
}

void TWinControl::SetTabOrder(TTabOrder Value) {
  if (FParent == nullptr) return;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  const int32_t cur = int32_t(it - list.begin());
  // Clamped to the list. Example: with 4 entries, -3 becomes 0 and 99 becomes 3.
  int32_t v = std::clamp<int32_t>(Value, 0, int32_t(list.size()) - 1);
  if (v == cur) return;
  list.erase(it);
  list.insert(list.begin() + v, this);
}

void TWinControl::SetTabStop(bool Value) {
  if (FTabStop == Value) return;
  FTabStop = Value;
  // The WS_TABSTOP bit of a live window is changed in place, with no recreation.
  if (FHandle != nullptr) {
    intptr_t style = GetWindowLong(FHandle, GWL_STYLE);
    SetWindowLong(FHandle, GWL_STYLE, Value ? (style | WS_TABSTOP) : (style & ~intptr_t(WS_TABSTOP)));
  }
  Perform(CM_TABSTOPCHANGED, 0, 0);
}

// Depth first, each child followed by its descendants. Example: A with A1 and A2, then B → A, A1,
// A2, B.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  for (TWinControl* c : FTabList) {
    List.push_back(c);
    c->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  const int32_t count = int32_t(list.size());
  auto found = std::find(list.begin(), list.end(), CurControl);
  // Without the current control the search starts just outside the list: forward from the last
  // index, so the first step wraps to 0; backward from 0, so it lands on the last.
  int32_t start = found == list.end() ? (GoForward ? count - 1 : 0) : int32_t(found - list.begin());
  int32_t i = start;
  // One full cycle at most. The starting entry is tried last, so a sole candidate can be
  // CurControl itself. CheckParent limits the choice to direct children.
  do {
    i = GoForward ? (i + 1) % count : (i + count - 1) % count;
    TWinControl* c = list[size_t(i)];
    if (c->CanFocus() && (!CheckTabStop || c->FTabStop) && (!CheckParent || c->FParent == this)) return c;
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // Without the tab-stop test, only direct children qualify.
  TWinControl* next = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop);
  if (next != nullptr) next->SetFocus();
}

bool TWinControl::Focused() { return FHandle != nullptr && GetFocus() == FHandle; }

// A control needs a parent form, and it and every ancestor below that form must be visible and
// enabled. The form's own state is not tested.
bool TWinControl::CanFocus() {
  TCustomForm* form = GetParentForm(this);
  if (form == nullptr) return false;
  for (TWinControl* c = this; c != nullptr && c != form; c = c->FParent)
    if (!c->FVisible || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  // The form moves the focus. A control in a foreign parent window gets it from the window system,
  // creating its window if needed.
  if (TCustomForm* f = GetParentForm(this)) {
    f->FocusControl(this);
  } else if (FParentWindow != nullptr) {
    ::SetFocus(Handle());
  } else {
    ValidParentForm(this);
  }
}

void TWinControl::DoEnter() { FireEvent(OnEnter, this); }

void TWinControl::DoExit() { FireEvent(OnExit, this); }

void TWinControl::CMEnter(TMessage&) { DoEnter(); }
void TWinControl::CMExit(TMessage&) { DoExit(); }

void TWinControl::CMFocusChanged(TMessage& Message) { Broadcast(Message); }

// ================================================================================
// Keys
// ================================================================================

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift) { FireEvent(OnKeyDown, this, Key, Shift); }

void TWinControl::KeyUp(uint16_t& Key, TShiftState Shift) { FireEvent(OnKeyUp, this, Key, Shift); }

void TWinControl::KeyPress(char32_t& Key) { FireEvent(OnKeyPress, this, Key); }

// A form with KeyPreview sees the key first. The skip when the form is this control avoids calling
// itself. The key counts as handled if the form took it or the control was freed.
bool TWinControl::DoKeyDown(TWMKey& Message) {
  TCustomForm* form = GetParentForm(this);
  // The form's handler may free this control: the key is handled then.
  bool previewed = false;
  if (form != nullptr && form != this && form->KeyPreview() &&
      (!Survives([&] { previewed = static_cast<TWinControl*>(form)->DoKeyDown(Message); }) || previewed))
    return true;
  if (!FControlStyle.Contains(TControlStyleItem::csNoStdEvents)) {
    // OnKeyDown may change the key. Setting it to 0 consumes it, and the changed key goes back
    // into Message.
    uint16_t key = Message.CharCode;
    KeyDown(key, KeyDataToShiftState(Message.KeyData));
    Message.CharCode = key;
    if (key == 0) return true;
  }
  return false;
}

// Same path as DoKeyDown, for the release.
bool TWinControl::DoKeyUp(TWMKey& Message) {
  TCustomForm* form = GetParentForm(this);
  // The form's handler may free this control: the key is handled then.
  bool previewed = false;
  if (form != nullptr && form != this && form->KeyPreview() &&
      (!Survives([&] { previewed = static_cast<TWinControl*>(form)->DoKeyUp(Message); }) || previewed))
    return true;
  if (!FControlStyle.Contains(TControlStyleItem::csNoStdEvents)) {
    uint16_t key = Message.CharCode;
    KeyUp(key, KeyDataToShiftState(Message.KeyData));
    Message.CharCode = key;
    if (key == 0) return true;
  }
  return false;
}

// Same path for a character. A handler setting it to 0 consumes it.
bool TWinControl::DoKeyPress(TMessage& Message) {
  TCustomForm* form = GetParentForm(this);
  // The form's handler may free this control: the key is handled then.
  bool previewed = false;
  if (form != nullptr && form != this && form->KeyPreview() &&
      (!Survives([&] { previewed = static_cast<TWinControl*>(form)->DoKeyPress(Message); }) || previewed))
    return true;
  if (!FControlStyle.Contains(TControlStyleItem::csNoStdEvents)) {
    char32_t ch = char32_t(Message.WParam);
    KeyPress(ch);
    Message.WParam = WPARAM(ch);
    if (ch == 0) return true;
  }
  return false;
}

void TWinControl::WMKeyDown(TMessage& Message) {
  // The changed key is stored back, so the native procedure gets the key the handlers left.
  // Nothing is touched if the control was freed.
  TWMKey k(Message);
  TComponentRef<TWinControl> self(this);
  const bool handled = DoKeyDown(k);
  if (!self) return;
  k.Store(Message);
  if (!handled) DefaultHandler(Message);
}

void TWinControl::WMKeyUp(TMessage& Message) {
  TWMKey k(Message);
  TComponentRef<TWinControl> self(this);
  const bool handled = DoKeyUp(k);
  if (!self) return;
  k.Store(Message);
  if (!handled) DefaultHandler(Message);
}

void TWinControl::WMChar(TMessage& Message) {
  TComponentRef<TWinControl> self(this);
  const bool handled = DoKeyPress(Message);
  if (!self) return;
  if (!handled) DefaultHandler(Message);
}

// Shortcut search order: popup menus from this control up through its ancestors, then the form,
// then the application. A freed control counts as a matched key.
bool TWinControl::IsMenuKey(TWMKey& Message) {
  TComponentRef<TWinControl> self(this);
  for (TControl* c = this; c != nullptr; c = c->FParent) {
    if (c->FPopupMenu != nullptr && MenuIsShortCut(c->FPopupMenu, Message)) return true;
    if (!self) return true;
  }
  TCustomForm* form = GetParentForm(this);
  if (form != nullptr && form->IsShortCut(Message)) return true;
  if (!self) return true;
  if (Application == nullptr) return false;
  TComponentRef<TCustomForm> formRef(form);
  // Application is tested again after SendMessage, since the message may have freed it.
  Application->FShortCutAsked = form;  // the main form need not be asked twice
  const LRESULT r = SendMessage(Application->Handle(), CM_APPKEYDOWN, Message.CharCode, Message.KeyData);
  if (Application != nullptr) Application->FShortCutAsked = nullptr;
  return r != 0;
}

// The keys reach this control from the window with the focus, which may be
// a window of its own that no control stands for (an in-place edit of a
// label): the keys that window wants are wanted here too, so that Enter and
// Escape end the edit rather than press the dialog's buttons.
LRESULT TWinControl::DialogCode() {
  // Starts from this control's own dialog code.
  LRESULT code = Perform(WM_GETDLGCODE, 0, 0);
  const HWND focus = GetFocus();
  if (HandleAllocated() && focus != nullptr && focus != Handle() && IsChild(Handle(), focus) &&
      FindControl(focus) == nullptr)
    code |= SendMessage(focus, WM_GETDLGCODE, 0, 0);
  return code;
}

// Result 1 means consumed, and it is reset to 0 only when the control survives and no step took
// the key. Menus first, then CM_CHILDKEY up the parent chain.
void TWinControl::CNKeyDown(TMessage& Message) {
  TWMKey k(Message);
  Message.Result = 1;
  TComponentRef<TWinControl> self(this);
  if (IsMenuKey(k) || !self) return;
  if (Perform(CM_CHILDKEY, k.CharCode, reinterpret_cast<LPARAM>(this)) != 0 || !self) return;
  // Only plain key-downs: Tab, arrows, Enter, Escape and Cancel go to the form as dialog keys
  // unless the control wants them. Example: Tab in a control without DLGC_WANTTAB reaches the
  // form's CM_DIALOGKEY.
  if (Message.Msg == CN_KEYDOWN) {
    LRESULT mask = 0;
    switch (k.CharCode) {
      case VK_TAB: mask = DLGC_WANTTAB; break;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN: mask = DLGC_WANTARROWS; break;
      case VK_RETURN:
      case VK_ESCAPE:
      case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
      default: break;
    }
    if (mask != 0 && Perform(CM_WANTSPECIALKEY, k.CharCode, k.KeyData) == 0 && self && (DialogCode() & mask) == 0 &&
        self) {
      TCustomForm* form = GetParentForm(this);
      if (form != nullptr && form->Perform(CM_DIALOGKEY, k.CharCode, k.KeyData) != 0) return;
    }
  }
  if (self) Message.Result = 0;
}

void TWinControl::CNChar(TMessage& Message) {
  Message.Result = 1;
  TComponentRef<TWinControl> self(this);
  TCustomForm* form = GetParentForm(this);
  // Alt+character goes to the form as a dialog character, except Alt+Space. A plain character goes
  // to the form only when the control does not ask for characters.
  if (Message.Msg == CN_SYSCHAR) {
    if (Message.WParam != VK_SPACE && form != nullptr &&
        form->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0)
      return;
  } else if ((Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) == 0 && self && form != nullptr &&
             form->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0) {
    return;
  }
  if (self) Message.Result = 0;
}

void TWinControl::CMChildKey(TMessage& Message) {
  // Offers the key to each ancestor in turn. At the root Result is left as it was.
  if (FParent != nullptr) Message.Result = FParent->Perform(CM_CHILDKEY, Message.WParam, Message.LParam);
}

void TWinControl::CMDialogKey(TMessage& Message) { Broadcast(Message); }
void TWinControl::CMDialogChar(TMessage& Message) { Broadcast(Message); }

// ================================================================================
// Messages
// ================================================================================

bool TWinControl::IsControlMouseMsg(TMessage& Message) {
  TControl* c = nullptr;
  const TPoint pos = LParamToPoint(Message.LParam);
  // While this window holds the capture, only the capturing graphic child, if it is a child of
  // this control, gets the mouse. Otherwise it goes to the child under the pointer.
  if (FHandle != nullptr && GetCapture() == FHandle) {
    if (VclCaptureControl != nullptr && VclCaptureControl->FParent == this) c = VclCaptureControl;
  } else {
    c = ControlAtPos(pos, false);
  }
  if (c == nullptr) return false;
  // The position is made relative to the child before it is sent.
  TPoint p{pos.X - c->FLeft, pos.Y - c->FTop};
  Message.Result = c->Perform(Message.Msg, Message.WParam, PointToLParam(p));
  return true;
}

bool TWinControl::DoControlMsg(HWND ControlHandle, TMessage& Message) {
  // Only another bound control gets the reflected CN_ message. An unknown window or this control
  // itself leaves the message for the default handler.
  TWinControl* c = FindControl(ControlHandle);
  if (c == nullptr || c == this) return false;
  Message.Result = c->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
  return true;
}

void TWinControl::WMReflected(TMessage& Message) {
  HWND child = nullptr;
  // Finds the child a notification is about. For messages not listed, LParam is the child's
  // handle.
  switch (Message.Msg) {
    case WM_NOTIFY:
      if (auto* h = reinterpret_cast<const NMHDR*>(Message.LParam)) child = h->hwndFrom;
      break;
    case WM_DRAWITEM:
      if (auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam))
        if (d->CtlType != ODT_MENU) child = d->hwndItem;
      break;
    case WM_MEASUREITEM:
      if (auto* m = reinterpret_cast<const MEASUREITEMSTRUCT*>(Message.LParam)) {
        // This message carries no window, so the child is found through the id given at creation.
        // Menu items are left to the default handler.
        if (m->CtlType != ODT_MENU)
          for (TWinControl* c : FWinControls)
            if (c->FHandle != nullptr && GetWindowLong(c->FHandle, GWL_ID) == intptr_t(m->CtlID)) {
              child = c->FHandle;
              break;
            }
      }
      break;
    case WM_DELETEITEM:
      if (auto* d = reinterpret_cast<const DELETEITEMSTRUCT*>(Message.LParam)) child = d->hwndItem;
      break;
    case WM_COMPAREITEM:
      if (auto* c = reinterpret_cast<const COMPAREITEMSTRUCT*>(Message.LParam)) child = c->hwndItem;
      break;
    default: child = reinterpret_cast<HWND>(Message.LParam); break;
  }
  if (child != nullptr && DoControlMsg(child, Message)) return;
  DefaultHandler(Message);
}

void TWinControl::WMSetCursor(TMessage& Message) {
  // Only for this window's client area. The screen's cursor overrides all; otherwise the cursor of
  // the child under the pointer, then this control's. With both at crDefault the default handler
  // chooses.
  if (reinterpret_cast<HWND>(Message.WParam) == FHandle && FHandle != nullptr &&
      int16_t(LOWORD(uintptr_t(Message.LParam))) == HTCLIENT) {
    TCursor cursor = Screen != nullptr ? Screen->Cursor() : crDefault;
    if (cursor == crDefault) {
      TPoint p;
      GetCursorPos(&p);
      if (TControl* c = ControlAtPos(ScreenToClient(p), false)) cursor = c->Cursor();
      if (cursor == crDefault) cursor = Cursor();
    }
    if (cursor != crDefault && Screen != nullptr) {
      ::SetCursor(Screen->Cursors(cursor));
      Message.Result = 1;
      return;
    }
  }
  DefaultHandler(Message);
}

void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETFOCUS: {
      TCustomForm* form = GetParentForm(this);
      // The form may refuse the focus, and then the message goes no further.
      if (form != nullptr && !form->SetFocusedControl(this)) return;
      break;
    }
    case WM_KILLFOCUS:
      // While csFocusing is set, losing the focus is ignored.
      if (FControlState.Contains(TControlStateItem::csFocusing)) return;
      break;
    case WM_NCHITTEST:
      TControl::WndProc(Message);
      // A transparent spot over a graphic child counts as client area, so the child still gets the
      // mouse.
      if (Message.Result == HTTRANSPARENT && ControlAtPos(ScreenToClient(LParamToPoint(Message.LParam)), false))
        Message.Result = HTCLIENT;
      return;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      // A graphic child takes the mouse message before this window. If the child leaves Result 0,
      // the window system's default still runs, and the message ends here. When no child takes it,
      // it goes on to TControl::WndProc.
      if (bool child = false; Survives([&] { child = IsControlMouseMsg(Message); })) {
        if (!child) break;
        // What the window system does after a click (WM_CONTEXTMENU on a
        // right release) still happens.
        if (Message.Result == 0 && FHandle != nullptr)
          DefWindowProc(FHandle, Message.Msg, Message.WParam, Message.LParam);
      }
      return;  // a graphic child had it, and its handler may have freed this control
      break;
    default: break;
  }
  TControl::WndProc(Message);
}

void TWinControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: WMPaint(Message); return;
    case WM_ERASEBKGND: WMEraseBkgnd(Message); return;
    case WM_SIZE: WMSize(Message); return;
    case WM_MOVE: WMMove(Message); return;
    case WM_WINDOWPOSCHANGED: WMWindowPosChanged(Message); return;
    case WM_SETCURSOR: WMSetCursor(Message); return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: WMKeyDown(Message); return;
    case WM_KEYUP:
    case WM_SYSKEYUP: WMKeyUp(Message); return;
    case WM_CHAR: WMChar(Message); return;
    case WM_NCDESTROY: WMNCDestroy(Message); return;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_CHARTOITEM:
    case WM_VKEYTOITEM: WMReflected(Message); return;
    // Points (-1,-1) mark a menu asked for from the keyboard, which has no position to test. A
    // graphic child under the point may answer first; a non-zero Result ends the message.
    case WM_CONTEXTMENU:
      if (Message.Result == 0 && FHandle != nullptr) {
        TPoint screen = LParamToPoint(Message.LParam);
        if (!(screen.X == -1 && screen.Y == -1)) {
          if (TControl* c = ControlAtPos(ScreenToClient(screen), false)) {
            if (!Survives([&] { Message.Result = c->Perform(WM_CONTEXTMENU, Message.WParam, Message.LParam); })) return;
            if (Message.Result != 0) return;
          }
        }
      }
      TControl::Dispatch(Message);
      return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: CNKeyDown(Message); return;
    case CN_CHAR:
    case CN_SYSCHAR: CNChar(Message); return;
    case CN_CTLCOLORMSGBOX:
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORBTN:
    case CN_CTLCOLORDLG:
    case CN_CTLCOLORSCROLLBAR:
    // A child's reflected colour request: this control's font and brush colours are set on the
    // device context, and its brush paints the background.
    case CN_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      SetTextColor(dc, ColorToRGB(FFont->Color()));
      SetBkColor(dc, ColorToRGB(FBrush->Color()));
      Message.Result = reinterpret_cast<LRESULT>(FBrush->Handle());
      return;
    }
    case CM_CHILDKEY: CMChildKey(Message); return;
    case CM_DIALOGKEY: CMDialogKey(Message); return;
    case CM_DIALOGCHAR: CMDialogChar(Message); return;
    case CM_FOCUSCHANGED: CMFocusChanged(Message); return;
    case CM_SHOWINGCHANGED: CMShowingChanged(Message); return;
    case CM_VISIBLECHANGED: CMVisibleChanged(Message); return;
    case CM_ENABLEDCHANGED: CMEnabledChanged(Message); return;
    case CM_FONTCHANGED: CMFontChanged(Message); return;
    case CM_COLORCHANGED: CMColorChanged(Message); return;
    case CM_RECREATEWND: CMRecreateWnd(Message); return;
    case CM_INVALIDATE: CMInvalidate(Message); return;
    case CM_SHOWHINTCHANGED: CMShowHintChanged(Message); return;
    case CM_CURSORCHANGED: CMCursorChanged(Message); return;
    case CM_TEXTCHANGED: CMTextChanged(Message); return;
    case CM_ENTER: CMEnter(Message); return;
    case CM_EXIT: CMExit(Message); return;
    default: TControl::Dispatch(Message); return;
  }
}

// ================================================================================
// Alignment
// ================================================================================

void TWinControl::DisableAlign() { ++FAlignLevel; }

// Pending alignment runs once the last DisableAlign is matched. Extra calls do not take the level
// below 0.
void TWinControl::EnableAlign() {
  if (FAlignLevel > 0) --FAlignLevel;
  if (FAlignLevel == 0 && FControlState.Contains(TControlStateItem::csAlignmentNeeded)) AlignControl(nullptr);
}

// Marks alignment as needed and runs it at once unless alignment is disabled.
void TWinControl::Realign() {
  FControlState.Include(TControlStateItem::csAlignmentNeeded);
  DisableAlign();
  EnableAlign();
}

// Nothing is aligned while destroying. A nested call only marks alignment as needed.
void TWinControl::AlignControl(TControl* AControl) {
  if (ComponentState().Contains(TComponentStateItem::csDestroying)) return;
  if (FAlignLevel != 0) {
    FControlState.Include(TControlStateItem::csAlignmentNeeded);
    return;
  }
  // The level is raised during the run. After it, the level and the pending mark are restored only
  // if the control still exists.
  ++FAlignLevel;
  const TComponentRef<TWinControl> self(this);  // a child's OnResize may free it
  auto cleanup = ScopeExit([&] {
    if (!self) return;
    --FAlignLevel;
    FControlState.Exclude(TControlStateItem::csAlignmentNeeded);
  });
  TRect r = ClientRect();
  AlignControls(AControl, r);
}

void TWinControl::AdjustClientRect(TRect& Rect) { InflateRect(Rect, -FBorderWidth, -FBorderWidth); }

// Each edge in turn takes its share of the remaining rectangle: top, bottom, left, right, and
// client last. Anchored children are placed after that.
void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  if (ControlCount() == 0) return;
  AdjustClientRect(Rect);
  // The children's OnResize may free them, or this control, on the way.
  const TComponentRef<TWinControl> self(this);
  for (TAlign a : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
    DoAlign(a, AControl, Rect);
    if (!self) return;
  }
  AnchorControls();
}

// Only visible children with this alignment take part.
void TWinControl::DoAlign(TAlign AAlign, TControl* AControl, TRect& Rect) {
  std::vector<TControl*> list;
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->FAlign == AAlign && c->FVisible) list.push_back(c);
  }
  if (list.empty()) return;
  // The edge order: by position, equal positions keeping list order except
  // that the control being moved goes first.
  auto key = [AAlign](TControl* c) -> int64_t {
    switch (AAlign) {
      case TAlign::alTop: return c->FTop;
      case TAlign::alBottom: return -(int64_t(c->FTop) + c->FHeight);
      case TAlign::alLeft: return c->FLeft;
      case TAlign::alRight: return -(int64_t(c->FLeft) + c->FWidth);
      default: return 0;
    }
  };
  std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) {
    const int64_t ka = key(a), kb = key(b);
    if (ka != kb) return ka < kb;
    // Equal keys put AControl first. stable_sort keeps list order for the rest.
    return a == AControl && b != AControl;
  });
  const TComponentRef<TWinControl> self(this);
  const std::vector<TComponentRef<TControl>> children(list.begin(), list.end());
  for (const TComponentRef<TControl>& child : children) {
    TControl* const c = child.Get();
    if (!self) return;
    if (c == nullptr) continue;  // a sibling's OnResize freed it
    int32_t w = Rect.Right - Rect.Left;
    // Top and bottom children keep their height and get the rectangle's width. Left and right keep
    // their width and get its height. Client gets both. A negative rectangle dimension falls back
    // to the child's own.
    if (w < 0 || AAlign == TAlign::alLeft || AAlign == TAlign::alRight) w = c->FWidth;
    int32_t h = Rect.Bottom - Rect.Top;
    if (h < 0 || AAlign == TAlign::alTop || AAlign == TAlign::alBottom) h = c->FHeight;
    int32_t l = Rect.Left, t = Rect.Top;
    // Example: Rect (0,0,400,300), alTop height 50 → bounds (0,0,400,50) and Rect.Top 50. An
    // alBottom of height 40 then gets t 260 and Rect.Bottom 260.
    switch (AAlign) {
      case TAlign::alTop: Rect.Top += h; break;
      case TAlign::alBottom:
        Rect.Bottom -= h;
        t = Rect.Bottom;
        break;
      case TAlign::alLeft: Rect.Left += w; break;
      case TAlign::alRight:
        Rect.Right -= w;
        l = Rect.Right;
        break;
      default: break;
    }
    // FAnchorMove is set while the aligner moves the child and cleared afterwards only if the
    // child survives.
    c->FAnchorMove = true;
    {
      auto cleanup = ScopeExit([&] {
        if (child) c->FAnchorMove = false;
      });
      c->SetBounds(l, t, w, h);
    }
    if (!child) continue;
    // Constraints may have given another size: the rest of the area follows.
    if (c->FWidth != w || c->FHeight != h) {
      // Example: alTop asked 50 but got 30 → Rect.Top moves back by 20.
      switch (AAlign) {
        case TAlign::alTop: Rect.Top -= h - c->FHeight; break;
        case TAlign::alBottom: Rect.Bottom += h - c->FHeight; break;
        case TAlign::alLeft: Rect.Left -= w - c->FWidth; break;
        case TAlign::alRight: Rect.Right += w - c->FWidth; break;
        default: break;
      }
    }
  }
}

// Only visible, unaligned children whose anchors differ from left+top are placed.
void TWinControl::AnchorControls() {
  const TAnchors standard{TAnchorKind::akLeft, TAnchorKind::akTop};
  TRect pr = ClientRect();
  std::vector<TControl*> list;
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->FAlign == TAlign::alNone && c->FAnchors != standard && c->FVisible) list.push_back(c);
  }
  const TComponentRef<TWinControl> self(this);
  const std::vector<TComponentRef<TControl>> children(list.begin(), list.end());
  for (const TComponentRef<TControl>& child : children) {
    TControl* const c = child.Get();
    if (!self) return;
    if (c == nullptr) continue;  // a sibling's OnResize freed it
    // A child with no recorded parent size and empty anchor bounds is skipped.
    if (c->FOriginalParentSize.X == 0 && c->FOriginalParentSize.Y == 0 && IsRectEmpty(c->FAnchorBounds)) continue;
    const TRect b = c->FAnchorBounds;
    int32_t l = b.Left, t = b.Top, w = b.Width(), h = b.Height();
    // The growth of the client area since the anchors were measured.
    const int32_t dx = pr.Right - c->FOriginalParentSize.X;
    const int32_t dy = pr.Bottom - c->FOriginalParentSize.Y;
    const bool akL = c->FAnchors.Contains(TAnchorKind::akLeft), akR = c->FAnchors.Contains(TAnchorKind::akRight);
    const bool akT = c->FAnchors.Contains(TAnchorKind::akTop), akB = c->FAnchors.Contains(TAnchorKind::akBottom);
    // Anchored on both sides: width grows by dx, not below 0. Right only: the child moves by dx.
    // Neither side: the centre is scaled. Example: left 100, width 40, original 400, now 800 →
    // centre 120 becomes 240, left 220.
    if (akL && akR)
      w = std::max(0, w + dx);
    else if (akR)
      l += dx;
    else if (!akL && c->FOriginalParentSize.X > 0)
      l = MulDiv(b.Left + b.Width() / 2, pr.Right, c->FOriginalParentSize.X) - b.Width() / 2;
    // The same three rules vertically, with dy and the bottom edge.
    if (akT && akB)
      h = std::max(0, h + dy);
    else if (akB)
      t += dy;
    else if (!akT && c->FOriginalParentSize.Y > 0)
      t = MulDiv(b.Top + b.Height() / 2, pr.Bottom, c->FOriginalParentSize.Y) - b.Height() / 2;
    c->FAnchorMove = true;
    auto cleanup = ScopeExit([&] {
      if (child) c->FAnchorMove = false;
    });
    c->SetBounds(l, t, w, h);
  }
}
