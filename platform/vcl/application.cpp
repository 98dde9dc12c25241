// TApplication (the message loop with its key and mouse pre-processing,
// idle work, exceptions, short-cuts), TScreen, TMonitor and the message box.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <typeinfo>

#include "platform/gui/backend.h"
#include "platform/gui/fonts.h"
#include "platform/gui/headless.h"
#include "platform/gui/win_internal.h"
#include "platform/rtl/threads.h"
#include "platform/vcl/controls_internal.h"
#include "platform/vcl/forms.h"

// Each is set by its constructor and cleared by its destructor only while it still points at that
// object.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

// ================================================================================
// Message box
// ================================================================================

namespace {

// True for client mouse messages other than the two wheel messages, for the non-client mouse range
// and for the two leave messages; ProcessMessage uses it to decide whether to look again for the
// control under the pointer.
bool IsMouseMessage(uint32_t msg) {
  return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL) ||
         (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK) || msg == WM_MOUSELEAVE || msg == WM_NCMOUSELEAVE;
}

// readlink does not terminate the buffer, so the byte count it returns sizes the String; on
// failure the path is empty, and one longer than 4095 bytes is cut.
String ExecutablePath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return String();
  return String(buffer, size_t(n));
}

}  // namespace

// ================================================================================
// TApplication
// ================================================================================

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  VclCheckThread("TApplication");
  Application = this;
  FIcon = std::make_unique<TIcon>();
  FExeName = ExecutablePath();
  // Title is the base name without its last extension: "/opt/x/tool.bin" gives "tool"; without any
  // '/', npos + 1 wraps to 0 and the whole name is kept.
  String base = FExeName.substr(FExeName.find_last_of('/') + 1);
  FTitle = base.substr(0, base.find_last_of('.') == String::npos ? base.size() : base.find_last_of('.'));
}

TApplication::~TApplication() {
  // Teardown order: deferred releases and hints first, then owned components, and the application
  // window last, after it is unregistered.
  Destroying();
  FPendingReleases.clear();
  DoneHints();
  DestroyComponents();
  FMouseControl = nullptr;
  if (FHandle != nullptr) {
    WinSetApplicationWindow(nullptr);
    DeallocateHWnd(FHandle);
    FHandle = nullptr;
  }
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  // Forgets the main form once it is removed, so Run, Minimize and shortcuts never reach a freed
  // form.
  if (AComponent == static_cast<TComponent*>(FMainForm)) FMainForm = nullptr;
}

bool VclFormBusy(TCustomForm* Form, int32_t OwnDepth);

// A form already waiting is not added twice.
void TApplication::DeferRelease(TCustomForm* Form) {
  for (auto& r : FPendingReleases)
    if (r.Get() == Form) return;
  FPendingReleases.emplace_back(Form);
}

// The list is swapped out first, so forms deferred while one is deleted land in a fresh list; a
// form still busy or modal is kept for the next round.
void TApplication::ReleasePending() {
  if (FPendingReleases.empty()) return;
  std::vector<TComponentRef<TCustomForm>> list;
  list.swap(FPendingReleases);
  for (auto& r : list) {
    TCustomForm* f = r.Get();
    if (f == nullptr) continue;
    if (VclFormBusy(f, 0) || f->FormState().Contains(TFormStateItem::fsModal))
      FPendingReleases.push_back(r);
    else
      delete f;
  }
}

// The first form adopted becomes the main form and gets its window at once.
void TApplication::AdoptForm(TCustomForm* Form) {
  Form->AfterConstruction();
  if (FMainForm == nullptr) {
    FMainForm = Form;
    Form->HandleNeeded();
  }
}

// Made again whenever the window is gone, and registered as the application window each time.
HWND TApplication::Handle() {
  if (FHandle == nullptr || !IsWindow(FHandle)) {
    FHandle = AllocateHWnd([this](TMessage& Message) { WndProc(Message); });
    WinSetApplicationWindow(FHandle);
  }
  return FHandle;
}

// Ids only grow, so an id is never reused after unhooking.
int32_t TApplication::HookMainWindow(TWindowHook Hook) {
  const int32_t id = FNextHookId++;
  FWindowHooks.emplace_back(id, std::move(Hook));
  return id;
}

void TApplication::UnhookMainWindow(int32_t HookId) {
  FWindowHooks.erase(
      std::remove_if(FWindowHooks.begin(), FWindowHooks.end(), [&](const auto& h) { return h.first == HookId; }),
      FWindowHooks.end());
}

void TApplication::WndProc(TMessage& Message) {
  try {
    // A copy, so a hook may unhook itself or others while the loop runs; the first hook that
    // returns true takes the message.
    auto hooks = FWindowHooks;
    for (auto& h : hooks)
      if (h.second && h.second(Message)) return;
    switch (Message.Msg) {
      case CM_APPKEYDOWN: {
        TWMKey k(Message);
        // Result 1 tells the sender the key was a shortcut and was consumed.
        Message.Result = IsShortCut(k) ? 1 : 0;
        return;
      }
      case CM_APPSYSCOMMAND:
        if (FMainForm != nullptr && FMainForm->HandleAllocated())
          Message.Result = SendMessage(FMainForm->Handle(), WM_SYSCOMMAND, Message.WParam, Message.LParam);
        return;
      // WM_NULL serves as the wake-up that runs queued TThread::Synchronize calls.
      case WM_NULL: TThread::CheckSynchronize(); return;
      default: Message.Result = DefWindowProc(FHandle, Message.Msg, Message.WParam, Message.LParam); return;
    }
  } catch (...) {
    // Anything thrown by a hook or handler is reported here and never leaves the window procedure.
    HandleException(this);
  }
}

bool TApplication::IsShortCut(TWMKey& Message) {
  bool handled = false;
  FireEvent(OnShortCut, Message, handled);  // through a copy: a handler may replace itself
  if (handled) return true;
  TCustomForm* main = FMainForm;
  // The main form is asked only when it is not FShortCutAsked and its window exists and is
  // enabled.
  if (main != nullptr && main != FShortCutAsked && main->HandleAllocated() && IsWindowEnabled(main->Handle()))
    return main->IsShortCut(Message);
  return false;
}

// ---- The loop --------------------------------------------------------------------

bool TApplication::IsKeyMsg(TMSG& Msg) {
  // Key messages go to the capture window if it is a known control; otherwise to the nearest
  // ancestor of the target that is one. They arrive as CN_BASE + message, and a nonzero reply
  // means the key was consumed and is not translated or dispatched.
  if (Msg.message < WM_KEYFIRST || Msg.message > WM_KEYLAST) return false;
  HWND target = GetCapture();
  if (target == nullptr) {
    target = Msg.hwnd;
    while (target != nullptr && FindControl(target) == nullptr) target = GetParent(target);
    if (target == nullptr) return false;
  } else if (FindControl(target) == nullptr) {
    return false;
  }
  return SendMessage(target, CN_BASE + Msg.message, Msg.wParam, Msg.lParam) != 0;
}

bool TApplication::ProcessMessage(TMSG& Msg) {
  // False only when the queue is empty.
  if (!PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (Msg.message == WM_QUIT) {
    // WM_QUIT sets FTerminated, which ends Run's loop after this call.
    FTerminated = FTerminating = FQuitTaken = true;
    return true;
  }
  // A loop that took the quit goes on: the program runs on.
  if (FQuitTaken) FQuitTaken = FTerminating = false;
  try {
    bool handled = false;
    FireEvent(OnMessage, Msg, handled);
    // Input cancels a hint even when OnMessage took the message.
    const bool hint = IsHintMsg(Msg);
    // A message IsHintMsg reports as taken is neither translated nor dispatched.
    if (!hint && !handled && !IsKeyMsg(Msg)) {
      TranslateMessage(&Msg);
      DispatchMessage(&Msg);
    }
  } catch (const EHeadlessHang&) {
    throw;
  } catch (...) {
    HandleException(this);
  }
  // Uses the message's own pointer position, after the handlers have run.
  if (IsMouseMessage(Msg.message)) UpdateMouseControl(Msg.pt);
  // Runs after every message, so a form released by a handler is deleted once that handler has
  // returned.
  ReleasePending();
  return true;
}

void TApplication::ProcessMessages() {
  VclCheckThread("ProcessMessages");
  // Queued synchronize calls run before the backend is polled and the queue is drained.
  TThread::CheckSynchronize();
  // The display's input first, and what was painted shown at the end: a
  // long task calling this between its steps is never waiting in a loop,
  // which is where the backend otherwise does both.
  WinBackend().Poll();
  TMSG msg;
  // Drains the queue until PeekMessage finds nothing.
  while (ProcessMessage(msg)) {
  }
  WinBackend().Poll();
}

void TApplication::HandleMessage() {
  TMSG msg;
  // Idle only runs when no message was waiting.
  if (!ProcessMessage(msg)) Idle(msg);
}

// The result is OnIdle's done flag: a handler that clears it gets called again without a wait for
// the next message.
bool TApplication::DoIdle() {
  TPoint p;
  GetCursorPos(&p);
  UpdateMouseControl(p);
  HintIdle(FMouseControl);
  bool done = true;
  try {
    FireEvent(OnIdle, this, done);
    if (done && Screen != nullptr) {
      // Forms are held by TComponentRef and tested before use, so one gone during another's
      // UpdateActions is skipped; the Screen list is not walked while actions run.
      std::vector<TComponentRef<TCustomForm>> forms;
      for (int32_t i = 0; i < Screen->FormCount(); ++i) forms.emplace_back(Screen->Forms(i));
      for (auto& f : forms)
        if (f && f->HandleAllocated() && IsWindowVisible(f->Handle()) && IsWindowEnabled(f->Handle()))
          f->UpdateActions();
    }
  } catch (const EHeadlessHang&) {
    throw;
  } catch (...) {
    HandleException(this);
  }
  // Device contexts are freed, synchronize calls run and deferred releases happen after each idle
  // pass.
  FreeDeviceContexts();
  TThread::CheckSynchronize();
  ReleasePending();
  return done;
}

void TApplication::Idle(const TMSG&) {
  // Blocks only when OnIdle asked for no more idle calls.
  if (DoIdle()) WaitMessage();
}

void TApplication::Run() {
  // Without a main form Run returns at once and FRunning stays false.
  if (FMainForm == nullptr) return;
  FRunning = true;
  if (FShowMainForm) {
    // A main form set to start minimised goes through Minimize, so the hooks hear SIZE_MINIMIZED.
    if (FMainForm->WindowState() == TWindowState::wsMinimized)
      Minimize();
    else
      FMainForm->SetVisible(true);
  }
  // Exceptions from one message are reported and the loop goes on; only EHeadlessHang ends it,
  // after FRunning is cleared.
  do {
    try {
      HandleMessage();
    } catch (const EHeadlessHang&) {
      FRunning = false;
      throw;
    } catch (...) {
      HandleException(this);
    }
  } while (!FTerminated);
  FRunning = false;
}

void TApplication::Terminate() {
  // FTerminating is set at once, but FTerminated only when the loop takes the posted WM_QUIT.
  FTerminating = true;
  PostQuitMessage(0);
}

void TApplication::UpdateMouseControl(const TPoint& ScreenPos) {
  TControl* target = FindDragTarget(ScreenPos, true);
  // Nothing is sent while the pointer stays over the same control.
  if (target == FMouseControl) return;
  // References are taken before any handler runs; leave goes to the old control, and enter goes to
  // the new one only if the leave handler did not change FMouseControl.
  TComponentRef<TControl> oldRef(FMouseControl);
  TComponentRef<TControl> newRef(target);
  TControl* old = FMouseControl;
  FMouseControl = target;
  if (oldRef) VclGuard(old, [&] { old->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(old)); });
  if (newRef && FMouseControl == target)
    VclGuard(target, [&] { target->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(target)); });
}

// ---- Exceptions ------------------------------------------------------------------

void TApplication::HandleException(TObject* Sender) {
  std::exception_ptr ep = std::current_exception();
  // Called outside a catch, there is nothing to report.
  if (!ep) return;
  // The capturing window hears WM_CANCELMODE before any message box shows.
  if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
  // OnException hears only the outermost exception; one raised while it is handled goes to a
  // message box.
  ++FHandleExceptionDepth;
  try {
    try {
      std::rethrow_exception(ep);
    } catch (const EAbort&) {
      // silent
    } catch (const Exception& E) {
      if (OnException && FHandleExceptionDepth == 1)
        OnException(Sender, E);
      else
        ShowException(E);
    } catch (const std::exception& e) {
      // A standard exception is wrapped with typeid's name, whose spelling depends on the
      // compiler.
      Exception wrapped(String(typeid(e).name()) + ": " + e.what());
      if (OnException && FHandleExceptionDepth == 1)
        OnException(Sender, wrapped);
      else
        ShowException(wrapped);
    } catch (...) {
      Exception wrapped("Unknown exception");
      if (OnException && FHandleExceptionDepth == 1)
        OnException(Sender, wrapped);
      else
        ShowException(wrapped);
    }
  } catch (const Exception& inner) {
    // The handler itself failed: show that one.
    ShowException(inner);
  } catch (...) {
    ShowException(Exception("Exception in the exception handler"));
  }
  --FHandleExceptionDepth;
}

void TApplication::ShowException(const Exception& E) {
  String msg = E.Message();
  // "Disk full" becomes "Disk full."; a text ending in '.', '!' or a space keeps its last byte as
  // it is.
  if (!msg.empty() && uint8_t(msg.back()) > uint8_t('.')) msg += '.';
  MessageBox(msg, FTitle, MB_OK | MB_ICONSTOP);
}

void TApplication::ShowException(const String& ClassName, const String& Message) {
  MessageBox(ClassName + ": " + Message, FTitle, MB_OK | MB_ICONSTOP);
}

int32_t TApplication::MessageBox(const String& Text, const String& Caption, uint32_t Flags) {
  // The active window owns the box, and an empty caption falls back to the title.
  return ::MessageBox(GetActiveWindow(), Text, Caption.empty() ? FTitle : Caption, Flags);
}

// ---- Windows of the application -----------------------------------------------------

// The application window's hooks hear the change as WM_SIZE, as they would
// of a window that is minimised itself.
void TApplication::Minimize() {
  if (FMainForm != nullptr && FMainForm->HandleAllocated()) ShowWindow(FMainForm->Handle(), SW_MINIMIZE);
  // Sent even without a main form, creating the application window if needed.
  SendMessage(Handle(), WM_SIZE, SIZE_MINIMIZED, 0);
  FireEvent(OnMinimize, this);
}

void TApplication::Restore() {
  if (FMainForm != nullptr && FMainForm->HandleAllocated() && IsIconic(FMainForm->Handle()))
    ShowWindow(FMainForm->Handle(), SW_RESTORE);
  SendMessage(Handle(), WM_SIZE, SIZE_RESTORED, 0);
  FireEvent(OnRestore, this);
}

void TApplication::BringToFront() {
  // Prefers the screen's active form over the main form, and acts only on a visible window.
  TCustomForm* f = Screen != nullptr && Screen->ActiveCustomForm() != nullptr ? Screen->ActiveCustomForm() : FMainForm;
  if (f != nullptr && f->HandleAllocated() && IsWindowVisible(f->Handle())) {
    BringWindowToTop(f->Handle());
    SetForegroundWindow(f->Handle());
  }
}

// ================================================================================
// TMonitor and TScreen
// ================================================================================

TRect TMonitor::BoundsRect() const {
  MONITORINFO mi;
  // An empty rectangle when the handle no longer names a monitor.
  if (!GetMonitorInfo(FHandle, &mi)) return TRect();
  return mi.rcMonitor;
}

TRect TMonitor::WorkareaRect() const {
  MONITORINFO mi;
  if (!GetMonitorInfo(FHandle, &mi)) return TRect();
  return mi.rcWork;
}

bool TMonitor::Primary() const {
  MONITORINFO mi;
  return GetMonitorInfo(FHandle, &mi) && (mi.dwFlags & MONITORINFOF_PRIMARY) != 0;
}

namespace {

struct TSystemCursor {
  TCursor Cursor;
  const char* Id;
};

// Searched linearly for the first match; several cursors share one system cursor, such as crHSplit
// and crSizeWE.
const TSystemCursor kSystemCursors[] = {
    {crDefault, IDC_ARROW},
    {crArrow, IDC_ARROW},
    {crCross, IDC_CROSS},
    {crIBeam, IDC_IBEAM},
    {crSizeNESW, IDC_SIZENESW},
    {crSizeNS, IDC_SIZENS},
    {crSizeNWSE, IDC_SIZENWSE},
    {crSizeWE, IDC_SIZEWE},
    {crUpArrow, IDC_UPARROW},
    {crHourGlass, IDC_WAIT},
    {crDrag, IDC_ARROW},
    {crNoDrop, IDC_NO},
    {crHSplit, IDC_SIZEWE},
    {crVSplit, IDC_SIZENS},
    {crMultiDrag, IDC_ARROW},
    {crSQLWait, IDC_WAIT},
    {crNo, IDC_NO},
    {crAppStart, IDC_APPSTARTING},
    {crHelp, IDC_HELP},
    {crHandPoint, IDC_HAND},
    {crSizeAll, IDC_SIZEALL},
};

bool CollectMonitor(HMONITOR monitor, HDC, TRect*, LPARAM data) {
  // data carries the vector UpdateMonitors passes; returning true keeps the enumeration going.
  reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
  return true;
}

}  // namespace

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {
  VclCheckThread("TScreen");
  Screen = this;
  FHintFont = std::make_unique<TFont>();
  FHintFont->SetColor(clInfoText);
  FIconFont = std::make_unique<TFont>();
  FMenuFont = std::make_unique<TFont>();
  FMenuFont->SetColor(clMenuText);
}

TScreen::~TScreen() {
  Destroying();
  // Cursors given through SetCursors are owned by the screen and destroyed here.
  for (auto& c : FCursorMap)
    if (c.second != nullptr) DestroyCursor(c.second);
  FCursorMap.clear();
  if (Screen == this) Screen = nullptr;
}

TCustomForm* TScreen::Forms(int32_t Index) const {
  // Out of range throws EListError with the index.
  if (Index < 0 || Index >= FormCount()) throw EListError("List index out of bounds (%d)", {Index});
  return FForms[size_t(Index)];
}

void TScreen::AddForm(TCustomForm* AForm) { FForms.push_back(AForm); }

void TScreen::RemoveForm(TCustomForm* AForm) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), AForm), FForms.end());
  // Clearing the active form, focus and control keeps no pointer to the removed form.
  FormDestroyed(AForm);
}

void TScreen::FormDestroyed(TCustomForm* Form) {
  if (FFocusedForm == Form) FFocusedForm = nullptr;
  if (FLastActiveCustomForm == Form) FLastActiveCustomForm = nullptr;
  if (FActiveControl != nullptr && GetParentForm(FActiveControl) == Form) FActiveControl = nullptr;
  if (FActiveCustomForm == Form) {
    FActiveCustomForm = nullptr;
    // The event fires only when the removed form was the active one.
    VclGuard(this, [&] { FireEvent(OnActiveFormChange, this); });
  }
}

void TScreen::SetActive(TCustomForm* Form, TWinControl* Control) {
  // Changes are computed before the fields are assigned; the control event fires before the form
  // event.
  const bool formChanged = FActiveCustomForm != Form;
  const bool controlChanged = FActiveControl != Control;
  FActiveCustomForm = Form;
  FLastActiveCustomForm = Form;
  FActiveControl = Control;
  if (controlChanged) VclGuard(this, [&] { FireEvent(OnActiveControlChange, this); });
  if (formChanged) VclGuard(this, [&] { FireEvent(OnActiveFormChange, this); });
}

void TScreen::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  // crDefault lets the window under the pointer choose again through WM_NCHITTEST and
  // WM_SETCURSOR; with no window there it falls through to the arrow.
  if (Value == crDefault) {
    // The window under the pointer chooses again.
    TPoint p;
    GetCursorPos(&p);
    HWND h = WindowFromPoint(p);
    if (h != nullptr) {
      LRESULT hit = SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(p.X, p.Y));
      SendMessage(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(int32_t(hit), WM_MOUSEMOVE));
      return;
    }
  }
  ::SetCursor(Cursors(Value));
}

// Lookup order: custom cursors, then crNone as no cursor, then the system table, then the arrow
// for any unknown index.
HCURSOR TScreen::Cursors(int32_t Index) const {
  auto it = FCursorMap.find(Index);
  if (it != FCursorMap.end()) return it->second;
  if (Index == crNone) return nullptr;
  for (const TSystemCursor& c : kSystemCursors)
    if (c.Cursor == Index) return LoadCursor(nullptr, c.Id);
  return LoadCursor(nullptr, IDC_ARROW);
}

// The same handle again does nothing; a new one replaces and destroys the old one, and nullptr
// removes the entry.
void TScreen::SetCursors(int32_t Index, HCURSOR Handle) {
  auto it = FCursorMap.find(Index);
  if (it != FCursorMap.end()) {
    if (it->second == Handle) return;
    if (it->second != nullptr) DestroyCursor(it->second);
    FCursorMap.erase(it);
  }
  if (Handle != nullptr) FCursorMap[Index] = Handle;
}

int32_t TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int32_t TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

TRect TScreen::DesktopRect() const {
  const int32_t x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  // The virtual screen spans all monitors and may start at negative coordinates.
  return Bounds(x, y, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

TRect TScreen::WorkAreaRect() const {
  TRect r;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

void TScreen::UpdateMonitors() {
  std::vector<HMONITOR> handles;
  // Existing TMonitor objects are kept for handles still present and renumbered in enumeration
  // order; new handles get new objects.
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&handles));
  std::vector<std::unique_ptr<TMonitor>> next;
  for (size_t i = 0; i < handles.size(); ++i) {
    std::unique_ptr<TMonitor> m;
    for (auto& old : FMonitors)
      if (old && old->FHandle == handles[i]) m = std::move(old);
    if (!m) {
      m = std::make_unique<TMonitor>();
      m->FHandle = handles[i];
    }
    m->FMonitorNum = int32_t(i);
    next.push_back(std::move(m));
  }
  // Monitors that went away stay allocated until the screen goes: callers
  // may still hold them.
  for (auto& old : FMonitors)
    if (old) {
      // -1 marks a monitor that is gone; every lookup below skips it.
      old->FMonitorNum = -1;
      next.push_back(std::move(old));
    }
  FMonitors = std::move(next);
}

int32_t TScreen::MonitorCount() {
  // Each call enumerates the monitors again.
  UpdateMonitors();
  int32_t n = 0;
  for (auto& m : FMonitors)
    if (m->FMonitorNum >= 0) ++n;
  return n;
}

TMonitor* TScreen::Monitors(int32_t Index) {
  UpdateMonitors();
  for (auto& m : FMonitors)
    if (m->FMonitorNum == Index && Index >= 0) return m.get();
  throw EListError("List index out of bounds (%d)", {Index});
}

TMonitor* TScreen::FindMonitor(HMONITOR Handle) {
  // A null handle answers nullptr without enumerating.
  if (Handle == nullptr) return nullptr;
  UpdateMonitors();
  for (auto& m : FMonitors)
    if (m->FHandle == Handle && m->FMonitorNum >= 0) return m.get();
  return nullptr;
}

TMonitor* TScreen::PrimaryMonitor() {
  UpdateMonitors();
  for (auto& m : FMonitors)
    if (m->FMonitorNum >= 0 && m->Primary()) return m.get();
  return nullptr;
}

namespace {
uint32_t MonitorFlags(TMonitorDefaultTo Default) {
  switch (Default) {
    case TMonitorDefaultTo::mdNull: return MONITOR_DEFAULTTONULL;
    case TMonitorDefaultTo::mdPrimary: return MONITOR_DEFAULTTOPRIMARY;
    // Any other value, mdNearest included, picks the nearest monitor.
    default: return MONITOR_DEFAULTTONEAREST;
  }
}
}  // namespace

TMonitor* TScreen::MonitorFromWindow(HWND Handle, TMonitorDefaultTo Default) {
  return FindMonitor(::MonitorFromWindow(Handle, MonitorFlags(Default)));
}

TMonitor* TScreen::MonitorFromPoint(const TPoint& Point, TMonitorDefaultTo Default) {
  return FindMonitor(::MonitorFromPoint(Point, MonitorFlags(Default)));
}

TMonitor* TScreen::MonitorFromRect(const TRect& Rect, TMonitorDefaultTo Default) {
  return FindMonitor(::MonitorFromRect(&Rect, MonitorFlags(Default)));
}

TStrings* TScreen::Fonts() {
  // Built once on first use: sorted, with duplicate substitution names skipped.
  if (!FFonts) {
    FFonts = std::make_unique<TStringList>();
    FFonts->SetSorted(true);
    for (const String& name : FontSubstitutionNames())
      if (FFonts->IndexOf(name) < 0) FFonts->Add(name);
  }
  return FFonts.get();
}
