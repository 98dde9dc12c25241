// TCommonDialog and the task-modal helpers.
#include "platform/vcl/dialogs_common.h"

#include <map>

#include "platform/gui/headless.h"
#include "platform/gui/win_nonclient.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "platform/rtl/scopeguard.h"

namespace {

// State shared with the EnumWindows callback: the window to leave alone, and the windows this call
// will disable.
struct TTaskWindows {
  HWND Except = nullptr;
  std::vector<HWND> Windows;
};

// The EnumWindows callback. It collects a window only if it is both visible and enabled, so a
// window that was already disabled is never listed and stays disabled when the list is restored.
// Returning true lets the enumeration go on over every top-level window.
bool CollectEnabled(HWND hwnd, LPARAM data) {
  auto* d = reinterpret_cast<TTaskWindows*>(data);
  if (hwnd != d->Except && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) d->Windows.push_back(hwnd);
  return true;
}

// Maps each attached dialog window to its component; SubclassProc looks components up here. It is
// a function-local static, so it is built on first use.
std::map<HWND, TCommonDialog*>& Attached() {
  static std::map<HWND, TCommonDialog*> attached;
  return attached;
}

// The process-wide dresser. It stays empty until SetCommonDialogDresser sets one.
TCommonDialogDresser& Dresser() {
  static TCommonDialogDresser dresser;
  return dresser;
}

}  // namespace

// Windows are disabled only after the enumeration has finished, so the collection is not affected
// by the changes. The list returned is exactly what EnableTaskWindows must get back.
std::vector<HWND> DisableTaskWindows(HWND Except) {
  TTaskWindows d;
  d.Except = Except;
  EnumWindows(CollectEnabled, reinterpret_cast<LPARAM>(&d));
  for (HWND h : d.Windows) EnableWindow(h, false);
  return d.Windows;
}

// Windows are enabled in the reverse order of disabling. Any window destroyed in the meantime
// fails IsWindow and is skipped.
void EnableTaskWindows(const std::vector<HWND>& Windows) {
  for (auto it = Windows.rbegin(); it != Windows.rend(); ++it)
    if (IsWindow(*it)) EnableWindow(*it, true);
}

// The leading :: names the namespace function, which the parameter of the same name hides. An
// empty function removes the dresser.
void SetCommonDialogDresser(TCommonDialogDresser Dresser) { ::Dresser() = std::move(Dresser); }

// An empty std::function tests false. With no dresser set the answer is false and Dress is left as
// it was.
bool DressLikeOwner(HWND Owner, TCommonDialogDress& Dress) { return Dresser() && Dresser()(Owner, Dress); }

// ================================================================================
// TCommonDialog
// ================================================================================

TCommonDialog::TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}

// Detach removes the map entry and puts the old window procedure back, so SubclassProc can no
// longer reach the freed component.
TCommonDialog::~TCommonDialog() {
  Destroying();
  Detach();
}

// GetActiveWindow may answer 0; the dialog then opens without an owner.
bool TCommonDialog::Execute() { return Execute(GetActiveWindow()); }

bool TCommonDialog::TaskModalDialog(const std::function<bool()>& DialogFunc) {
  // The active window is read before anything is disabled, so that it can be reactivated
  // afterwards.
  HWND activeWindow = GetActiveWindow();
  // With nullptr as Except, every visible and enabled top-level window is disabled, the active one
  // included.
  std::vector<HWND> windows = DisableTaskWindows(nullptr);
  int32_t hookId = 0;
  // Undoes the steps in reverse order: unhook, re-enable, reactivate. The remembered window is
  // reactivated only if it still exists and is visible. The unhook is skipped while hookId is
  // still 0, that is, when the hook was never set.
  auto restore = [&]() {
    if (hookId != 0 && Application != nullptr) Application->UnhookMainWindow(hookId);
    EnableTaskWindows(windows);
    if (activeWindow != nullptr && IsWindow(activeWindow) && IsWindowVisible(activeWindow))
      SetActiveWindow(activeWindow);
  };
  bool result = false;
  {
    // The guard runs restore when the block ends, also when DialogFunc throws, so any exception
    // leaves only after the windows are back.
    auto cleanup = ScopeExit([&] { restore(); });
    if (Application != nullptr)
      hookId = Application->HookMainWindow([this](TMessage& Msg) { return MessageHook(Msg); });
    result = DialogFunc();
  }
  return result;
}

// Only the registered help message with a non-zero context is handled. Every other message answers
// false and goes on to the application window.
bool TCommonDialog::MessageHook(TMessage& Msg) {
  if (Msg.Msg != RegisterWindowMessage(HELPMSGSTRING) || FHelpContext == 0) return false;
  // The platform has no help viewer: the context becomes the application's,
  // where a viewer would read it.
  if (Application != nullptr) Application->SetHelpContext(FHelpContext);
  Msg.Result = 1;
  return true;
}

// Runs at WM_INITDIALOG. The frame state is reset first, so with no dresser, or a dresser
// answering false, the dialog keeps the system's colours and frame.
void TCommonDialog::Dress() {
  TCommonDialogDress dress;
  FOwnFrame = false;
  FFrame.reset();
  if (!DressLikeOwner(GetWindow(FHandle, GW_OWNER), dress)) return;
  SetWindowColorScheme(FHandle, &dress.Scheme);
  if (!dress.OwnFrame) return;
  // That the dialog answers for its frame tells the window system to show it
  // whole, frame and caption drawn by us.
  FOwnFrame = true;
  FFrame = std::move(dress.Frame);
  FActive = GetActiveWindow() == FHandle;
  TRect before, after, window;
  GetClientRect(FHandle, &before);
  // SWP_FRAMECHANGED sends WM_NCCALCSIZE, which WMNCCalcSize now answers for the dresser's frame
  // because FOwnFrame is already set.
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // Another frame keeps the client part as laid out: the window grows by
  // what the frame takes more.
  GetClientRect(FHandle, &after);
  GetWindowRect(FHandle, &window);
  if (before.Width() == after.Width() && before.Height() == after.Height()) return;
  // Example: the client is 300x200 before and 296x180 after, in a 310x230 window. The window is
  // resized to 314x250, which brings the client back to 300x200.
  SetWindowPos(FHandle, nullptr, 0, 0, window.Width() + before.Width() - after.Width(),
               window.Height() + before.Height() - after.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TCommonDialog::DoShow() { FireEvent(OnShow, this); }

void TCommonDialog::DoClose() { FireEvent(OnClose, this); }

// FDefWndProc is the procedure that AttachDialog replaced. Before attaching or after Detach,
// nothing is called and Message.Result stays as the caller set it.
void TCommonDialog::DefaultHandler(TMessage& Message) {
  if (FHandle != nullptr && FDefWndProc != nullptr)
    Message.Result = CallWindowProc(FDefWndProc, FHandle, Message.Msg, Message.WParam, Message.LParam);
}

void TCommonDialog::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_INITDIALOG:
      // Passed on by the hook that is handling this very message: asking
      // the dialog procedure again would loop.
      Message.Result = 0;
      // Dress runs before DoShow so that OnShow already sees the dialog in its colours.
      Dress();
      DoShow();
      break;
    case WM_NCCALCSIZE: WMNCCalcSize(Message); break;
    case WM_NCHITTEST: WMNCHitTest(Message); break;
    case WM_NCPAINT: WMNCPaint(Message); break;
    case WM_NCACTIVATE:
      // The state is stored before default handling so that WMNCPaint later draws the frame as
      // active or inactive.
      FActive = Message.WParam != 0;
      DefaultHandler(Message);
      break;
    case WM_DESTROY:
      // The default handler runs first, then DoClose, while Handle is still set.
      DefaultHandler(Message);
      DoClose();
      break;
    case WM_NCDESTROY: {
      // The original procedure sees its last message before Detach restores it; after this, Handle
      // is 0.
      DefaultHandler(Message);
      Detach();
      break;
    }
    default: DefaultHandler(Message);
  }
}

void TCommonDialog::WMNCCalcSize(TMessage& Message) {
  if (!FOwnFrame) return DefaultHandler(Message);
  // With wParam non-zero, LParam points to NCCALCSIZE_PARAMS, whose rgrc[0] comes in as the window
  // rectangle and goes out as the client rectangle; otherwise it points to a single rectangle.
  TRect* r = Message.WParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam)->rgrc[0]
                                 : reinterpret_cast<TRect*>(Message.LParam);
  Message.Result = 0;
  if (r == nullptr) return;
  // OwnFrame with no Frame object: the client rectangle is the one of the window system's default
  // frame, computed from the window's styles.
  if (FFrame == nullptr) {
    *r = DefaultFrameClientRect(GetWindowLong(FHandle, GWL_STYLE), GetWindowLong(FHandle, GWL_EXSTYLE), *r);
    return;
  }
  // ClientRect answers relative to the window's top-left, so it is shifted by r's origin. Example:
  // r at (100,50) sized 300x200 and c = (4,30,296,196) give (104,80,396,246).
  const TRect c = FFrame->ClientRect(FHandle, TSize{r->Width(), r->Height()});
  *r = TRect{r->Left + c.Left, r->Top + c.Top, r->Left + c.Right, r->Top + c.Bottom};
}

void TCommonDialog::WMNCHitTest(TMessage& Message) {
  if (FFrame == nullptr) return DefaultHandler(Message);
  TRect w;
  GetWindowRect(FHandle, &w);
  // LParam holds a point in screen coordinates. It is made relative to the window's top-left
  // before HitTest, and a point outside the window answers HTNOWHERE.
  const TPoint p = LParamToPoint(Message.LParam);
  Message.Result = PtInRect(w, p) ? FFrame->HitTest(FHandle, TPoint{p.X - w.Left, p.Y - w.Top}) : HTNOWHERE;
}

void TCommonDialog::WMNCPaint(TMessage& Message) {
  if (FFrame == nullptr) return DefaultHandler(Message);
  Message.Result = 0;
  HDC dc = GetWindowDC(FHandle);
  if (dc == nullptr) return;
  // The guard releases the window DC also when Paint throws.
  auto release = ScopeExit([&] { ReleaseDC(FHandle, dc); });
  FFrame->Paint(FHandle, dc, FActive);
}

// Static, because it is installed as the window procedure itself; the component is found through
// Attached. A window with no entry falls back to DefWindowProc.
LRESULT TCommonDialog::SubclassProc(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  auto it = Attached().find(hwnd);
  if (it == Attached().end()) return DefWindowProc(hwnd, msg, wParam, lParam);
  TCommonDialog* dialog = it->second;
  TMessage m{msg, wParam, lParam, 0};
  try {
    dialog->WndProc(m);
  } catch (const EHeadlessHang&) {
    throw;
  } catch (...) {
    if (Application != nullptr) Application->HandleException(dialog);
  }
  return m.Result;
}

LRESULT TCommonDialog::AttachDialog(HWND hdlg, uint32_t Msg, WPARAM wParam, LPARAM lParam) {
  // Detach first lets go of any window attached earlier. SetWindowLong answers the old procedure,
  // which DefaultHandler will call.
  Detach();
  FHandle = hdlg;
  FDefWndProc = reinterpret_cast<WNDPROC>(SetWindowLong(hdlg, GWL_WNDPROC, reinterpret_cast<intptr_t>(&SubclassProc)));
  // The map entry is registered before SendMessage, so the re-sent WM_INITDIALOG already reaches
  // WndProc.
  Attached()[hdlg] = this;
  return SendMessage(hdlg, Msg, wParam, lParam);
}

void TCommonDialog::Detach() {
  if (FHandle == nullptr) return;
  Attached().erase(FHandle);
  // The old procedure is restored only while SubclassProc is still installed, so a procedure set
  // on top later is not overwritten. The map entry is erased in every case.
  if (IsWindow(FHandle) && FDefWndProc != nullptr &&
      GetWindowLong(FHandle, GWL_WNDPROC) == reinterpret_cast<intptr_t>(&SubclassProc))
    SetWindowLong(FHandle, GWL_WNDPROC, reinterpret_cast<intptr_t>(FDefWndProc));
  FHandle = nullptr;
  FDefWndProc = nullptr;
  FOwnFrame = false;
  FFrame.reset();
}
