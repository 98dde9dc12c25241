/*
 * Hint texts, the popup window that shows a hint, and the application's hint engine. Mouse
 * messages go to HintMouseMessage, which finds the nearest control with ShowHint and starts a
 * one-shot Show timer. When it fires, ActivateHint builds a THintInfo, lets CM_HINTSHOW and
 * OnShowHint change or veto it, sizes and places the window, and starts a Hide or reshow timer.
 * All of this lives in one lazily created THintState that holds the window, the pending control,
 * the timer's hidden window and its mode. CancelHint, IsHintMsg and HintIdle end hints on keys,
 * clicks, activation or a move away, and DoneHints frees the state.
 */
#include "platform/vcl/hints.h"

#include <algorithm>
#include <memory>
#include <typeindex>

#include "platform/gui/graphics.h"
#include "platform/gui/headless.h"
#include "platform/gui/text.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/forms.h"
#include "platform/rtl/scopeguard.h"

// ================================================================================
// Hint texts
// ================================================================================

String GetShortHint(const String& Hint) {
  // Text before the first '|' is the short hint. For "Save|Saves the file" this gives "Save";
  // without a bar the whole string is returned.
  const size_t bar = Hint.find('|');
  return bar == String::npos ? Hint : Hint.substr(0, bar);
}

// Text after the first '|' is the long hint: "Saves the file" for the example above, or the whole
// string when there is no bar.
String GetLongHint(const String& Hint) {
  const size_t bar = Hint.find('|');
  return bar == String::npos ? Hint : Hint.substr(bar + 1);
}

namespace {

// Keys, activation changes, app keys and system commands, WM_COMMAND and every mouse message past
// WM_MOUSEMOVE (clicks and wheel, but not plain moves) end a hint, as does a non-client move.
bool EndsHint(uint32_t msg) {
  return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || msg == CM_ACTIVATE || msg == CM_DEACTIVATE ||
         msg == CM_APPKEYDOWN || msg == CM_APPSYSCOMMAND || msg == WM_COMMAND ||
         (msg > WM_MOUSEMOVE && msg <= WM_MOUSELAST) || msg == WM_NCMOUSEMOVE;
}

}  // namespace

// ================================================================================
// THintWindow
// ================================================================================

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  // The window starts hidden in the info colours, using the screen's hint font when a Screen
  // exists. csOpaque is set because Paint fills the whole client area.
  SetVisible(false);
  SetColor(clInfoBk);
  if (Screen != nullptr) Font()->Assign(Screen->HintFont());
  TControlStyle style = ControlStyle();
  style.Include(TControlStyleItem::csOpaque);
  SetControlStyle(style);
}

THintWindow::~THintWindow() = default;

// The window is an ownerless, topmost popup that never activates, so showing it leaves the focus
// where it was. CS_SAVEBITS lets the area below be restored when it hides.
void THintWindow::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style = WS_POPUP | WS_BORDER;
  Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  Params.WndParent = nullptr;
  Params.WindowClass.style |= CS_SAVEBITS;
}

// The hit-test and mouse-activate answers make the hint invisible to the pointer and to
// activation.
void THintWindow::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCHITTEST:
      Message.Result = HTTRANSPARENT;  // the pointer goes to what is below
      return;
    case WM_MOUSEACTIVATE: Message.Result = MA_NOACTIVATE; return;
    case CM_TEXTCHANGED: CMTextChanged(Message); return;
    default: TCustomControl::Dispatch(Message);
  }
}

// A caption change resizes the window to the text plus 6 pixels wide and 4 high, except during
// ActivateHint, which sets the bounds itself.
void THintWindow::CMTextChanged(TMessage& Message) {
  TCustomControl::Dispatch(Message);
  if (FActivating) return;  // ActivateHint sets the bounds itself
  Canvas()->Font()->Assign(Font());
  const String text = Caption();
  SetBounds(Left(), Top(), Canvas()->TextWidth(text) + 6, Canvas()->TextHeight(text) + 4);
}

// The window is filled with its colour, then the caption is drawn word-wrapped in clInfoText,
// inset 2 pixels from the top-left.
void THintWindow::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  c->FillRect(r);
  c->Font()->Assign(Font());
  c->Font()->SetColor(clInfoText);
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  r.Left += 2;
  r.Top += 2;
  const String text = Caption();
  DrawText(c->Handle(), text.c_str(), -1, &r, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
}

// DT_CALCRECT wraps the hint at MaxWidth and measures it, then the rect is padded. Text measuring
// 80x13 gives 86x15, and ActivateHint adds 4 more in height, so the window is 86x19.
TRect THintWindow::CalcHintRect(int32_t MaxWidth, const String& AHint, void*) {
  TRect r{0, 0, MaxWidth, 0};
  Canvas()->Font()->Assign(Font());
  DrawText(Canvas()->Handle(), AHint.c_str(), -1, &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  r.Right += 6;
  r.Bottom += 2;
  return r;
}

// FActivating stops CMTextChanged from resizing while the caption is set; the scope guard clears
// it even if a step throws. The rect is then clamped into the desktop, bottom and right first,
// then left and top, so a hint too large for the desktop is kept at the top-left. On a desktop
// 1800 wide, an 86-wide hint at left 1780 moves to 1714.
void THintWindow::ActivateHint(TRect Rect, const String& AHint) {
  FActivating = true;
  auto cleanup = ScopeExit([&] { FActivating = false; });
  SetCaption(AHint);
  Rect.Bottom += 4;
  UpdateBoundsRect(Rect);
  TRect desk = Screen != nullptr ? Screen->DesktopRect()
                                 : TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  int32_t left = Rect.Left, top = Rect.Top;
  if (top + Height() > desk.Bottom) top = desk.Bottom - Height();
  if (left + Width() > desk.Right) left = desk.Right - Width();
  if (left < desk.Left) left = desk.Left;
  if (top < desk.Top) top = desk.Top;
  UpdateBoundsRect(TRect{left, top, left + Width(), top + Height()});
  SetWindowPos(Handle(), HWND_TOPMOST, left, top, Width(), Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Invalidate();
  UpdateWindow(Handle());
}

// The data pointer is ignored; the call goes straight to ActivateHint.
void THintWindow::ActivateHintData(TRect Rect, const String& AHint, void*) { ActivateHint(Rect, AHint); }

void THintWindow::ReleaseHandle() { DestroyHandle(); }

bool THintWindow::IsHintMsg(const TMSG& Msg) { return EndsHint(Msg.message); }

bool THintWindow::HintShowing() { return HandleAllocated() && IsWindowVisible(Handle()); }

// ================================================================================
// The application's hint engine
// ================================================================================

enum class THintTimerMode : uint8_t { None, Show, Hide };

// State shared by the hint engine and the timer window's callback. WindowType records which class
// made Window so that a change of class rebuilds it. Mode tells which timer is pending.
struct THintState {
  TComponentRef<THintWindow> Window;
  std::type_index WindowType{typeid(void)};
  TComponentRef<TControl> Control;  // the control whose hint is pending or shown
  TRect CursorRect;                 // Control's client coordinates
  bool Active = false;              // a hint is (or was a moment ago) showing
  HWND TimerWindow = nullptr;
  THintTimerMode Mode = THintTimerMode::None;
};

namespace {

constexpr uintptr_t kHintTimer = 1;

// The control whose hint applies: the first with ShowHint up the parents.
TControl* GetHintControl(TControl* Control) {
  // The walk goes from the control up through its parents and stops at the first one with ShowHint
  // set; it gives nullptr when none has it.
  TControl* c = Control;
  while (c != nullptr && !c->ShowHint()) c = c->Parent();
  return c;
}

// The control's hint, or the nearest parent's when it has none.
String GetHint(TControl* Control) {
  for (TControl* c = Control; c != nullptr; c = c->Parent())
    if (!c->Hint().empty()) return c->Hint();
  return String();
}

// How far below the pointer's hot spot the cursor image reaches.
int32_t CursorHeightMargin() {
  // The default is the system cursor height. Otherwise the mask is scanned from the bottom for the
  // lowest visible row. A colour cursor's mask is its full height. A monochrome mask is two
  // stacked halves: the upper is opaque where black, and the lower, checked only when the upper
  // has no opaque row, is visible where not black. For a lowest row of 20 and a hot spot at y 2,
  // the margin is 18.
  int32_t result = GetSystemMetrics(SM_CYCURSOR);
  HCURSOR cursor = GetCursor();
  ICONINFO info;
  if (cursor == nullptr || !GetIconInfo(cursor, &info)) return result;
  TBitmap mask, color;
  mask.SetHandle(info.hbmMask);  // both copies are freed with the bitmaps
  if (info.hbmColor != nullptr) color.SetHandle(info.hbmColor);
  mask.SetPixelFormat(TPixelFormat::pf32bit);
  const int32_t w = mask.Width();
  const int32_t h = info.hbmColor != nullptr ? mask.Height() : mask.Height() / 2;
  auto lowest = [&](int32_t from, int32_t to, bool opaqueIsBlack) {
    for (int32_t y = to - 1; y >= from; --y) {
      const uint8_t* row = mask.ScanLine(y);
      for (int32_t x = 0; x < w; ++x) {
        const bool black = row[4 * x] == 0 && row[4 * x + 1] == 0 && row[4 * x + 2] == 0;
        if (black == opaqueIsBlack) return y - from;
      }
    }
    return -1;
  };
  int32_t row = lowest(0, h, true);
  if (row < 0 && info.hbmColor == nullptr && mask.Height() >= 2 * w) row = lowest(h, 2 * h, false);
  if (row >= 0) result = row - int32_t(info.yHotspot);
  return result;
}

}  // namespace

// Nothing happens when the value is unchanged. The handler is copied before it is called, so it
// stays alive even if it reassigns OnHint while running.
void TApplication::SetHint(const String& Value) {
  if (Value == FHint) return;
  FHint = Value;
  if (OnHint) {
    TNotifyEvent handler = OnHint;
    handler(this);
  }
}

// Turning hints on or off cancels any pending or shown hint and frees the window, so the next hint
// is made by whichever window class is in force.
void TApplication::SetShowHint(bool Value) {
  if (Value == FShowHint) return;
  FShowHint = Value;
  if (FHintState == nullptr) return;
  CancelHint();
  // The window is made again (by the class in force) for the next hint.
  delete FHintState->Window.Get();
  FHintState->Window = nullptr;
}

void TApplication::HideHint() {
  if (FHintState == nullptr) return;
  THintWindow* w = FHintState->Window.Get();
  if (w == nullptr) return;
  // Both Visible and the raw window state are checked, because a window class may show itself
  // either way.
  if (w->Visible()) w->SetVisible(false);  // a window class that shows through Visible
  if (w->HandleAllocated() && IsWindowVisible(w->Handle())) ShowWindow(w->Handle(), SW_HIDE);
}

// The early return skips all work when nothing is pending or showing. Otherwise the hint is hidden
// and the control, Active and any timer are cleared.
void TApplication::CancelHint() {
  if (FHintState == nullptr) return;
  THintState& s = *FHintState;
  if (s.Control.Get() == nullptr && !s.Active && s.Mode == THintTimerMode::None) return;
  HideHint();
  s.Control = nullptr;
  s.Active = false;
  if (s.Mode != THintTimerMode::None && IsWindow(s.TimerWindow)) KillTimer(s.TimerWindow, kHintTimer);
  s.Mode = THintTimerMode::None;
}

namespace {

// The state and its hidden timer window are created on first use, and the window is made again if
// it has been destroyed. The callback kills the timer and resets Mode before acting, so each timer
// fires once and ActivateHint can start the next one.
THintState& HintStateOf(TApplication* app) {
  if (app->HintState() == nullptr) app->SetHintState(new THintState());
  THintState& s = *app->HintState();
  if (s.TimerWindow == nullptr || !IsWindow(s.TimerWindow)) {
    s.TimerWindow = AllocateHWnd([app](TMessage& m) {
      THintState* st = app->HintState();
      if (m.Msg == WM_TIMER && st != nullptr && m.WParam == kHintTimer) {
        const THintTimerMode mode = st->Mode;
        KillTimer(st->TimerWindow, kHintTimer);
        st->Mode = THintTimerMode::None;
        try {
          if (mode == THintTimerMode::Show) {
            TPoint p;
            GetCursorPos(&p);
            app->ActivateHint(p);
          } else if (mode == THintTimerMode::Hide) {
            app->CancelHint();
          }
        } catch (const EHeadlessHang&) {
          // EHeadlessHang passes on untouched. Any other exception from CM_HINTSHOW or OnShowHint
          // cancels the hint and goes to HandleException.
          throw;
        } catch (...) {
          app->CancelHint();          // start afresh with the next move
          app->HandleException(app);  // from CM_HINTSHOW or OnShowHint handlers
        }
        return;
      }
      m.Result = DefWindowProc(st ? st->TimerWindow : nullptr, m.Msg, m.WParam, m.LParam);
    });
    s.Mode = THintTimerMode::None;
  }
  return s;
}

// A pending timer is replaced; a negative delay is clamped to 0.
void StartHintTimer(THintState& s, int32_t ms, THintTimerMode mode) {
  if (s.Mode != THintTimerMode::None) KillTimer(s.TimerWindow, kHintTimer);
  s.Mode = mode;
  SetTimer(s.TimerWindow, kHintTimer, uint32_t(std::max(ms, 0)), nullptr);
}

}  // namespace

// A new hint control, or a move out of the current CursorRect, restarts the wait. The wait is the
// short pause when a hint was just showing and the normal pause otherwise, and CM_HINTSHOWPAUSE
// may change it through the pointer. CancelHint clears Active, so the saved value is put back. The
// ref guards against a handler that frees the control.
void TApplication::HintMouseMessage(TControl* Control, TMessage& Message) {
  if (Control == nullptr) return;
  const TPoint screen = Control->ClientToScreen(LParamToPoint(Message.LParam));
  TControl* hintControl = GetHintControl(FindDragTarget(screen, true));
  if (!FShowHint || hintControl == nullptr || !hintControl->ShowHint()) {
    CancelHint();
    return;
  }
  THintState& s = HintStateOf(this);
  if (hintControl != s.Control.Get() || !PtInRect(s.CursorRect, hintControl->ScreenToClient(screen))) {
    const bool wasActive = s.Active;
    int32_t pause = wasActive ? FHintShortPause : FHintPause;
    TComponentRef<TControl> ref(hintControl);
    hintControl->Perform(CM_HINTSHOWPAUSE, wasActive ? 1 : 0, reinterpret_cast<LPARAM>(&pause));
    CancelHint();
    if (!ref) return;
    s.Active = wasActive;
    s.Control = hintControl;
    StartHintTimer(s, pause, THintTimerMode::Show);
  }
}

// The hint shows only if the pending control is still the hint control under the cursor. The hint
// sits below the cursor image, and CursorRect is the control's bounds in its own client
// coordinates. A nonzero CM_HINTSHOW result vetoes the hint; OnShowHint may change the text, the
// timeouts or the window class.
void TApplication::ActivateHint(const TPoint& CursorPos) {
  THintState& s = HintStateOf(this);
  s.Active = false;
  TControl* control = s.Control.Get();
  THintInfo info;
  if (FShowHint && control != nullptr && control == GetHintControl(FindDragTarget(CursorPos, true))) {
    TComponentRef<TControl> ref(control);
    info.HintControl = control;
    info.HintPos = CursorPos;
    info.HintPos.Y += CursorHeightMargin();
    info.HintMaxWidth = Screen != nullptr ? Screen->Width() : GetSystemMetrics(SM_CXSCREEN);
    info.HintColor = FHintColor;
    const TPoint clientOrigin = control->ClientOrigin();
    const TPoint parentOrigin = control->Parent() != nullptr ? control->Parent()->ClientOrigin() : TPoint{0, 0};
    info.CursorRect = control->BoundsRect();
    OffsetRect(info.CursorRect, parentOrigin.X - clientOrigin.X, parentOrigin.Y - clientOrigin.Y);
    info.CursorPos = control->ScreenToClient(CursorPos);
    info.HintStr = GetShortHint(GetHint(control));
    info.ReshowTimeout = 0;
    info.HideTimeout = FHintHidePause;
    info.HintWindowClass = FHintWindowClass;
    bool canShow = control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
    if (canShow && ref && OnShowHint) {
      TShowHintEvent handler = OnShowHint;
      handler(info.HintStr, canShow, info);
    }
    s.Active = canShow && ref && s.Control.Get() != nullptr;
    if (s.Active && !info.HintStr.empty()) {
      // The window is reused unless the class asked for differs from the one that made it. When no
      // class is given, a plain THintWindow is made and recorded as void.
      const std::type_index wanted =
          info.HintWindowClass ? std::type_index(info.HintWindowClass.target_type()) : std::type_index(typeid(void));
      if (s.Window.Get() != nullptr && s.WindowType != wanted) {
        delete s.Window.Get();
        s.Window = nullptr;
      }
      if (s.Window.Get() == nullptr) {
        s.Window = info.HintWindowClass ? info.HintWindowClass(this) : new THintWindow(this);
        s.WindowType = wanted;
      }
      THintWindow* w = s.Window.Get();
      TRect r = w->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
      OffsetRect(r, info.HintPos.X, info.HintPos.Y);
      s.CursorRect = info.CursorRect;
      w->SetColor(info.HintColor);
      w->ActivateHintData(r, info.HintStr, info.HintData);
      // A reshow timeout re-runs ActivateHint later. Otherwise the hint hides after HideTimeout,
      // or after the application's hide pause when that timeout is 0 or less.
      if (info.ReshowTimeout > 0)
        StartHintTimer(s, info.ReshowTimeout, THintTimerMode::Show);
      else
        StartHintTimer(s, info.HideTimeout > 0 ? info.HideTimeout : FHintHidePause, THintTimerMode::Hide);
      return;
    }
  }
  // If no hint was shown, a reshow timeout still schedules another try; otherwise everything is
  // cancelled.
  if (info.ReshowTimeout > 0)
    StartHintTimer(s, info.ReshowTimeout, THintTimerMode::Show);
  else
    CancelHint();
}

// A message that ends hints cancels the current one. The result is false in every case, so the
// message is always dispatched as usual.
bool TApplication::IsHintMsg(TMSG& Msg) {
  if (FHintState == nullptr) return false;
  THintWindow* w = FHintState->Window.Get();
  const bool ends = w != nullptr ? w->IsHintMsg(Msg) : EndsHint(Msg.message);
  if (ends) CancelHint();
  return false;
}

// The idle step also sees the pointer where no mouse message follows it: over
// a window a modal dialog disabled, or over none of ours. A hint whose
// control it left there ends, as a move onto another control ends it.
void TApplication::HintIdle(TControl* MouseControl) {
  const TControl* hinted = FHintState != nullptr ? FHintState->Control.Get() : nullptr;
  if (FShowHint && (MouseControl == nullptr || (hinted != nullptr && GetHintControl(MouseControl) != hinted)))
    CancelHint();
  // The long hint of the control under the pointer, or of its nearest parent with a hint, becomes
  // the application's Hint; none gives an empty string.
  SetHint(GetLongHint(GetHint(MouseControl)));
}

// The state is detached first, so the timer callback finds no state while the timer and its window
// are freed. The hint window is deleted last, before the state itself.
void TApplication::DoneHints() {
  THintState* s = FHintState;
  if (s == nullptr) return;
  FHintState = nullptr;
  if (s->Mode != THintTimerMode::None && IsWindow(s->TimerWindow)) KillTimer(s->TimerWindow, kHintTimer);
  if (s->TimerWindow != nullptr && IsWindow(s->TimerWindow)) DeallocateHWnd(s->TimerWindow);
  delete s->Window.Get();
  delete s;
}
