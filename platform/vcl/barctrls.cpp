// The framework's bar controls over the native classes of barctrls_native.cpp.
#include "platform/vcl/barctrls.h"

#include <algorithm>

// ================================================================================
// TProgressBar
// ================================================================================

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 150, 16); }

// Builds the creation parameters on the native progress class. Smooth fill and vertical layout
// exist only as creation styles, so SetSmooth and SetOrientation recreate the window instead of
// sending a message.
void TProgressBar::CreateParams(TCreateParams& Params) {
  RegisterBarControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "msctls_progress32");
  if (FSmooth) Params.Style |= PBS_SMOOTH;
  if (FOrientation == TProgressBarOrientation::pbVertical) Params.Style |= PBS_VERTICAL;
}

// Once the native window exists, this pushes the cached range, step and position into it. The
// range goes first so the position is placed against the cached bounds rather than the native
// defaults.
void TProgressBar::CreateWnd() {
  TWinControl::CreateWnd();
  Perform(PBM_SETRANGE32, WPARAM(FMin), LPARAM(FMax));
  Perform(PBM_SETSTEP, WPARAM(FStep), 0);
  Perform(PBM_SETPOS, WPARAM(FPosition), 0);
}

// Reads the native position back before the window goes. StepIt and StepBy move only the native
// control while a handle exists, so without this read a recreate (from SetSmooth, say) would lose
// that progress.
void TProgressBar::DestroyWnd() {
  FPosition = int32_t(Perform(PBM_GETPOS, 0, 0));
  TWinControl::DestroyWnd();
}

// Clamps into the range whichever way round Min and Max are given, and takes 64 bits so FPosition
// + FStep cannot wrap first. Example: range 0..100 and value 130 give 100. A reversed range (Min
// 100, Max 0) and value -5 give 0.
int32_t TProgressBar::Clamp(int64_t Value) const {
  return int32_t(std::clamp<int64_t>(Value, std::min(FMin, FMax), std::max(FMin, FMax)));
}

// Position() is read first so the clamp works on the live native value, not a stale cache. The
// cache is updated even without a handle, and CreateWnd later sends the clamped result.
void TProgressBar::SetMin(int32_t Value) {
  if (Value == FMin) return;
  FMin = Value;
  FPosition = Clamp(Position());
  if (HandleAllocated()) Perform(PBM_SETRANGE32, WPARAM(FMin), LPARAM(FMax));
}

// Mirrors SetMin. Lowering Max below the current position pulls the position down, e.g. position
// 80 with Max set to 50 becomes 50.
void TProgressBar::SetMax(int32_t Value) {
  if (Value == FMax) return;
  FMax = Value;
  FPosition = Clamp(Position());
  if (HandleAllocated()) Perform(PBM_SETRANGE32, WPARAM(FMin), LPARAM(FMax));
}

// Reads through to the native control while a handle exists, because the stepping messages change
// the native position without touching FPosition.
int32_t TProgressBar::Position() {
  if (HandleAllocated()) FPosition = int32_t(Perform(PBM_GETPOS, 0, 0));
  return FPosition;
}

// There is no equality check: the clamped value is always re-sent, so the native control is
// brought back in line with the cache.
void TProgressBar::SetPosition(int32_t Value) {
  FPosition = Clamp(Value);
  if (HandleAllocated()) Perform(PBM_SETPOS, WPARAM(FPosition), 0);
}

// The step is kept for CreateWnd and for the handle-less path of StepIt.
void TProgressBar::SetStep(int32_t Value) {
  FStep = Value;
  if (HandleAllocated()) Perform(PBM_SETSTEP, WPARAM(Value), 0);
}

// Without a handle, the step is emulated on the cache and clamped to the range. Example: position
// 95, step 10, range 0..100 gives 100.
void TProgressBar::StepIt() {
  if (HandleAllocated())
    Perform(PBM_STEPIT, 0, 0);
  else
    FPosition = Clamp(int64_t(FPosition) + FStep);
}

// Delta may be negative. Without a handle, position 10 with Delta -25 in range 0..100 clamps to 0.
void TProgressBar::StepBy(int32_t Delta) {
  if (HandleAllocated())
    Perform(PBM_DELTAPOS, WPARAM(Delta), 0);
  else
    FPosition = Clamp(int64_t(FPosition) + Delta);
}

// Changing this creation style needs a new window. DestroyWnd and CreateWnd carry range, step and
// position across it.
void TProgressBar::SetSmooth(bool Value) {
  if (Value == FSmooth) return;
  FSmooth = Value;
  RecreateWnd();
}

void TProgressBar::SetOrientation(TProgressBarOrientation Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  RecreateWnd();
}

// ================================================================================
// TScrollBar
// ================================================================================

TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner) {
  // The bar is sized as a horizontal bar: 121 wide and the system's horizontal scroll bar height.
  // SetKind swaps these when the kind changes.
  SetBounds(0, 0, 121, GetSystemMetrics(SM_CYHSCROLL));
  SetTabStop(true);
  SetControlStyle(
      TControlStyle{TControlStyleItem::csFramed, TControlStyleItem::csDoubleClicks, TControlStyleItem::csOpaque});
  // The bar answers WM_CTLCOLORSCROLLBAR with Color: the track keeps its system colour.
  SetColor(clScrollBar);
}

// Horizontal or vertical is a creation style, which is why SetKind recreates the window.
void TScrollBar::CreateParams(TCreateParams& Params) {
  RegisterBarControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "ScrollBar");
  Params.Style |= FKind == TScrollBarKind::sbVertical ? SBS_VERT : SBS_HORZ;
}

// Sends range, page and position in one SBM_SETSCROLLINFO, with wParam 1 asking the control to
// redraw. A negative page size is sent as 0 because nPage is unsigned.
void TScrollBar::CreateWnd() {
  TWinControl::CreateWnd();
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = FMin;
  si.nMax = FMax;
  si.nPage = uint32_t(std::max(FPageSize, 0));
  si.nPos = FPosition;
  Perform(SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&si));
}

// Swapping width and height keeps the bar's proportions across the turn, e.g. 121 x 17 becomes 17
// x 121.
void TScrollBar::SetKind(TScrollBarKind Value) {
  if (Value == FKind) return;
  FKind = Value;
  SetBounds(Left(), Top(), Height(), Width());
  RecreateWnd();
}

// Gives the highest position the thumb can reach when a page is shown: Max - (Page - 1), never
// below Min. Example: range 0..100 with page 10 gives 91, and page 0 gives 100. A page of 200
// would give -99, so it stops at Min 0. The work is done in 64 bits so extreme ranges do not wrap.
int32_t TScrollBar::MaxPosition() const {
  return int32_t(std::max<int64_t>(int64_t(FMax) - std::max<int64_t>(int64_t(FPageSize) - 1, 0), FMin));
}

// The range check comes before any field changes, so a rejected call leaves the bar as it was. The
// position is clamped against the new range and page. The native control is told only when
// something changed, and OnChange fires only for a real position change, after the native control
// already agrees.
void TScrollBar::SetParams(int32_t APosition, int32_t AMin, int32_t AMax) {
  if (AMax < AMin) throw EInvalidOperation("Scroll bar property out of range");
  const bool rangeChanged = AMin != FMin || AMax != FMax;
  FMin = AMin;
  FMax = AMax;
  // std::clamp needs low <= high, which MaxPosition guarantees by never returning less than FMin.
  const int32_t pos = std::clamp(APosition, FMin, MaxPosition());
  const bool posChanged = pos != FPosition;
  FPosition = pos;
  if (HandleAllocated() && (rangeChanged || posChanged)) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_POS;
    si.nMin = FMin;
    si.nMax = FMax;
    si.nPos = FPosition;
    Perform(SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&si));
  }
  if (posChanged) Change();
}

// Accepts a page from 0 up to the number of values in the range, Max - Min + 1, computed in 64
// bits. Example: range 0..99 allows pages 0 to 100. Anything outside that throws, and the page is
// left unchanged.
void TScrollBar::SetPageSize(int32_t Value) {
  if (Value == FPageSize) return;
  if (Value < 0 || int64_t(Value) > int64_t(FMax) - FMin + 1)
    throw EInvalidOperation("Scroll bar property out of range");
  FPageSize = Value;
  if (HandleAllocated()) {
    SCROLLINFO si;
    si.fMask = SIF_PAGE;
    si.nPage = uint32_t(Value);
    Perform(SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&si));
  }
  SetPosition(FPosition);  // a larger page may lower the largest position
}

void TScrollBar::Change() { FireEvent(OnChange, this); }

// ScrollPos is passed by reference, so an OnScroll handler may replace the target position before
// DoScroll applies it.
void TScrollBar::Scroll(TScrollCode ScrollCode, int32_t& ScrollPos) {
  FireEvent(OnScroll, this, ScrollCode, ScrollPos);
}

// Turns a scroll notification into a target position. Line steps use SmallChange, page steps
// LargeChange, the thumb codes use the track position, and SB_TOP and SB_BOTTOM jump to the ends.
// Codes beyond SB_ENDSCROLL are dropped, while SB_ENDSCROLL itself keeps the current position yet
// still reaches OnScroll.
void TScrollBar::DoScroll(TMessage& Message) {
  const uint32_t code = LOWORD(Message.WParam);
  if (code > SB_ENDSCROLL) return;
  // The sum is held in 64 bits so FPosition plus a large change cannot overflow before the clamp.
  int64_t pos = FPosition;
  switch (code) {
    case SB_LINEUP: pos -= FSmallChange; break;
    case SB_LINEDOWN: pos += FSmallChange; break;
    case SB_PAGEUP: pos -= FLargeChange; break;
    case SB_PAGEDOWN: pos += FLargeChange; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      // The full 32-bit position, not the 16 bits of the message.
      SCROLLINFO si;
      si.fMask = SIF_TRACKPOS;
      // A zero result means the query failed. The fallback then sign-extends the 16-bit thumb
      // position carried in the message.
      if (HandleAllocated() && Perform(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si)) != 0)
        pos = si.nTrackPos;
      else
        pos = int16_t(HIWORD(Message.WParam));
      break;
    }
    case SB_TOP: pos = FMin; break;
    // The target is clamped below, so with range 0..100 and page 10 this lands on 91, not 100.
    case SB_BOTTOM: pos = FMax; break;
    default: break;
  }
  int32_t scrollPos = int32_t(std::clamp<int64_t>(pos, FMin, MaxPosition()));
  // Watches the bar through the OnScroll call. If the handler frees it, SetPosition is skipped
  // instead of touching freed members.
  TComponentRef<TScrollBar> self(this);
  Scroll(TScrollCode(code), scrollPos);
  if (self) SetPosition(scrollPos);
}

// Reflected horizontal and vertical scroll notifications are handled here and answered with 0.
// Everything else goes to the base class.
void TScrollBar::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_HSCROLL:
    case CN_VSCROLL:
      DoScroll(Message);
      Message.Result = 0;
      return;
    default: TWinControl::Dispatch(Message); return;
  }
}

// ================================================================================
// TCustomUpDown
// ================================================================================

TCustomUpDown::TCustomUpDown(TComponent* AOwner) : TWinControl(AOwner) {
  // The default is one system scroll arrow wide and two arrows tall, enough for an up and a down
  // button. The fixed-width and fixed-height styles keep it at that.
  SetBounds(0, 0, GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYVSCROLL) * 2);
  SetControlStyle(
      TControlStyle{TControlStyleItem::csOpaque, TControlStyleItem::csFixedWidth, TControlStyleItem::csFixedHeight});
}

// UDS_SETBUDDYINT makes the native control write its position into the buddy's text. Every other
// option here is a creation style, so each of their setters recreates the window.
void TCustomUpDown::CreateParams(TCreateParams& Params) {
  RegisterBarControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "msctls_updown32");
  Params.Style |= UDS_SETBUDDYINT;
  if (FAlignButton == TUDAlignButton::udRight)
    Params.Style |= UDS_ALIGNRIGHT;
  else
    Params.Style |= UDS_ALIGNLEFT;
  if (FOrientation == TUDOrientation::udHorizontal) Params.Style |= UDS_HORZ;
  if (FArrowKeys) Params.Style |= UDS_ARROWKEYS;
  if (!FThousands) Params.Style |= UDS_NOTHOUSANDS;
  if (FWrap) Params.Style |= UDS_WRAP;
}

// Pushes range, increment, position and buddy into the new native window. The range goes before
// the position so the position is taken against the cached bounds.
void TCustomUpDown::CreateWnd() {
  TWinControl::CreateWnd();
  Perform(UDM_SETRANGE32, WPARAM(FMin), LPARAM(FMax));
  // A single acceleration entry taking effect after 0 seconds makes every press move by
  // FIncrement.
  UDACCEL accel{0, uint32_t(FIncrement)};
  Perform(UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
  Perform(UDM_SETPOS32, 0, LPARAM(FPosition));
  if (FAssociate != nullptr) Perform(UDM_SETBUDDY, reinterpret_cast<WPARAM>(FAssociate->Handle()), 0);
}

// Keeps the position the user reached with the arrows across a recreate, since the native control
// changes it on its own.
void TCustomUpDown::DestroyWnd() {
  FPosition = int32_t(Perform(UDM_GETPOS32, 0, 0));
  TWinControl::DestroyWnd();
}

// When the associated control is freed, this drops the pointer and detaches the native buddy, so
// neither keeps referring to the freed window.
void TCustomUpDown::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FAssociate) {
    FAssociate = nullptr;
    if (HandleAllocated()) Perform(UDM_SETBUDDY, 0, 0);
  }
}

// The old associate's free notification is removed and the native buddy detached before switching.
// The new control registers so Notification can clear it later. Without a handle, CreateWnd
// attaches the buddy later instead.
void TCustomUpDown::SetAssociate(TWinControl* Value) {
  if (Value == FAssociate) return;
  if (FAssociate != nullptr) FAssociate->RemoveFreeNotification(this);
  if (HandleAllocated()) Perform(UDM_SETBUDDY, 0, 0);
  FAssociate = Value;
  if (Value == nullptr) return;
  Value->FreeNotification(this);
  if (HandleAllocated()) Perform(UDM_SETBUDDY, reinterpret_cast<WPARAM>(Value->Handle()), 0);
}

// Clamps the cached position into the range, in either order, and then sends range before position
// so the native control ends on the same value.
void TCustomUpDown::ApplyRange() {
  FPosition = std::clamp(FPosition, std::min(FMin, FMax), std::max(FMin, FMax));
  if (!HandleAllocated()) return;
  Perform(UDM_SETRANGE32, WPARAM(FMin), LPARAM(FMax));
  Perform(UDM_SETPOS32, 0, LPARAM(FPosition));
}

void TCustomUpDown::SetMin(int32_t Value) {
  if (Value == FMin) return;
  FMin = Value;
  ApplyRange();
}

void TCustomUpDown::SetMax(int32_t Value) {
  if (Value == FMax) return;
  FMax = Value;
  ApplyRange();
}

// Reads the native position while a handle exists, because the arrow buttons change it without
// going through SetPosition.
int32_t TCustomUpDown::Position() {
  if (HandleAllocated()) FPosition = int32_t(Perform(UDM_GETPOS32, 0, 0));
  return FPosition;
}

void TCustomUpDown::SetPosition(int32_t Value) {
  FPosition = std::clamp(Value, std::min(FMin, FMax), std::max(FMin, FMax));
  if (HandleAllocated()) Perform(UDM_SETPOS32, 0, LPARAM(FPosition));
}

// The increment is stored for CreateWnd and sent at once as a single acceleration entry when a
// handle exists.
void TCustomUpDown::SetIncrement(int32_t Value) {
  if (Value == FIncrement) return;
  FIncrement = Value;
  if (!HandleAllocated()) return;
  UDACCEL accel{0, uint32_t(Value)};
  Perform(UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
}

void TCustomUpDown::SetWrap(bool Value) {
  if (Value == FWrap) return;
  FWrap = Value;
  RecreateWnd();
}

void TCustomUpDown::SetArrowKeys(bool Value) {
  if (Value == FArrowKeys) return;
  FArrowKeys = Value;
  RecreateWnd();
}

void TCustomUpDown::SetThousands(bool Value) {
  if (Value == FThousands) return;
  FThousands = Value;
  RecreateWnd();
}

// Swaps width and height so the arrows keep their shape across the turn, e.g. 17 x 34 becomes 34 x
// 17.
void TCustomUpDown::SetOrientation(TUDOrientation Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  SetBounds(Left(), Top(), Height(), Width());
  RecreateWnd();
}

void TCustomUpDown::SetAlignButton(TUDAlignButton Value) {
  if (Value == FAlignButton) return;
  FAlignButton = Value;
  RecreateWnd();
}

// Permission starts out granted, and an OnChanging handler refuses it by clearing the flag.
bool TCustomUpDown::CanChange() {
  bool allow = true;
  FireEvent(OnChanging, this, allow);
  return allow;
}

// Starts from a refusal, so if OnChanging frees the control the change is refused. OnChangingEx is
// asked only after OnChanging allowed the change. It gets the proposed value and a direction taken
// from the sign of Delta: zero is updNone.
bool TCustomUpDown::DoCanChange(int32_t NewVal, int32_t Delta) {
  bool allow = false;
  if (!Survives([&] { allow = CanChange(); })) return false;  // OnChanging freed it
  if (allow && OnChangingEx) {
    const TUpDownDirection dir =
        Delta == 0 ? TUpDownDirection::updNone : (Delta > 0 ? TUpDownDirection::updUp : TUpDownDirection::updDown);
    FireEvent(OnChangingEx, this, allow, NewVal, dir);
  }
  return allow;
}

void TCustomUpDown::Click(TUDBtnType Button) { FireEvent(OnClick, this, Button); }

// For UDN_DELTAPOS a result of 1 cancels the native change, so the control moves only when
// DoCanChange allows it. The new value is summed in 64 bits, e.g. iPos 5 and iDelta 1 give 6.
void TCustomUpDown::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMUPDOWN*>(Message.LParam);
      if (nm != nullptr && nm->hdr.code == UDN_DELTAPOS)
        Message.Result = DoCanChange(int32_t(int64_t(nm->iPos) + nm->iDelta), nm->iDelta) ? 0 : 1;
      return;
    }
    case CN_HSCROLL:
    case CN_VSCROLL:
      // After a finished step, the native position is compared with the cache to choose btNext or
      // btPrev. The cache is updated before Click so the handler sees the new value. When the
      // position did not move, such as at a limit, no Click fires.
      if (LOWORD(Message.WParam) == SB_THUMBPOSITION) {
        const int32_t pos = int32_t(Perform(UDM_GETPOS32, 0, 0));
        const int32_t old = FPosition;
        FPosition = pos;
        if (pos > old)
          Click(TUDBtnType::btNext);
        else if (pos < old)
          Click(TUDBtnType::btPrev);
      }
      Message.Result = 0;
      return;
    default: TWinControl::Dispatch(Message); return;
  }
}

// ================================================================================
// TTrackBar
// ================================================================================

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
  // The bar is a tab stop and takes double-clicks. Its default size is 150 x 45.
  SetBounds(0, 0, 150, 45);
  SetTabStop(true);
  SetControlStyle(TControlStyle{TControlStyleItem::csOpaque, TControlStyleItem::csDoubleClicks});
}

// TBS_FIXEDLENGTH lets TBM_SETTHUMBLENGTH size the thumb, and TBS_ENABLESELRANGE shows the range
// ApplySel sets. Tick placement and tick style only add a bit for the listed cases, and the other
// values add nothing. All of these are creation styles.
void TTrackBar::CreateParams(TCreateParams& Params) {
  RegisterBarControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "msctls_trackbar32");
  Params.Style |= TBS_FIXEDLENGTH | TBS_ENABLESELRANGE;
  if (FOrientation == TTrackBarOrientation::trVertical) Params.Style |= TBS_VERT;
  switch (FTickMarks) {
    case TTickMark::tmTopLeft: Params.Style |= TBS_TOP; break;
    case TTickMark::tmBoth: Params.Style |= TBS_BOTH; break;
    default: break;
  }
  switch (FTickStyle) {
    case TTickStyle::tsNone: Params.Style |= TBS_NOTICKS; break;
    case TTickStyle::tsAuto: Params.Style |= TBS_AUTOTICKS; break;
    default: break;
  }
  if (!FSliderVisible) Params.Style |= TBS_NOTHUMB;
}

// Replays every cached setting into the new window. The range goes before the ticks, the selection
// and the position, so those are placed inside it. Ticks added by SetTick are sent again from
// FTicks.
void TTrackBar::CreateWnd() {
  TWinControl::CreateWnd();
  Perform(TBM_SETTHUMBLENGTH, WPARAM(FThumbLength), 0);
  Perform(TBM_SETLINESIZE, 0, LPARAM(FLineSize));
  Perform(TBM_SETPAGESIZE, 0, LPARAM(FPageSize));
  Perform(TBM_SETRANGEMIN, 0, LPARAM(FMin));
  Perform(TBM_SETRANGEMAX, 0, LPARAM(FMax));
  Perform(TBM_SETTICFREQ, WPARAM(FFrequency), 0);
  for (int32_t t : FTicks) Perform(TBM_SETTIC, 0, LPARAM(t));
  ApplySel();
  Perform(TBM_SETPOS, 1, LPARAM(FPosition));
}

// Keeps the position the user dragged to across a recreate, since dragging changes only the native
// control.
void TTrackBar::DestroyWnd() {
  FPosition = int32_t(Perform(TBM_GETPOS, 0, 0));
  TWinControl::DestroyWnd();
}

// Sends Min without redraw and Max with redraw, so one repaint follows. SetPosition then clamps
// into the new range and fires OnChange only if the position had to move.
void TTrackBar::ApplyRange() {
  if (HandleAllocated()) {
    Perform(TBM_SETRANGEMIN, 0, LPARAM(FMin));
    Perform(TBM_SETRANGEMAX, 1, LPARAM(FMax));
  }
  SetPosition(FPosition);  // kept within the range, OnChange when it moved
}

// The start is sent without redraw and the end with redraw, so the pair costs one repaint. The
// order of start and end is not checked here.
void TTrackBar::ApplySel() {
  if (!HandleAllocated()) return;
  Perform(TBM_SETSELSTART, 0, LPARAM(FSelStart));
  Perform(TBM_SETSELEND, 1, LPARAM(FSelEnd));
}

void TTrackBar::SetMin(int32_t Value) {
  if (Value == FMin) return;
  FMin = Value;
  ApplyRange();
}

void TTrackBar::SetMax(int32_t Value) {
  if (Value == FMax) return;
  FMax = Value;
  ApplyRange();
}

// Clamps into the range in either order, e.g. range 0..10 and value 15 give 10. The value is sent
// to the native control even when unchanged, so the two stay in line. OnChange fires only on a
// real change.
void TTrackBar::SetPosition(int32_t Value) {
  const int32_t pos = std::clamp(Value, std::min(FMin, FMax), std::max(FMin, FMax));
  if (HandleAllocated()) Perform(TBM_SETPOS, 1, LPARAM(pos));
  if (pos == FPosition) return;
  FPosition = pos;
  Changed();
}

void TTrackBar::SetFrequency(int32_t Value) {
  if (Value == FFrequency) return;
  FFrequency = Value;
  if (HandleAllocated()) Perform(TBM_SETTICFREQ, WPARAM(Value), 0);
}

void TTrackBar::SetLineSize(int32_t Value) {
  FLineSize = Value;
  if (HandleAllocated()) Perform(TBM_SETLINESIZE, 0, LPARAM(Value));
}

void TTrackBar::SetPageSize(int32_t Value) {
  FPageSize = Value;
  if (HandleAllocated()) Perform(TBM_SETPAGESIZE, 0, LPARAM(Value));
}

void TTrackBar::SetThumbLength(int32_t Value) {
  FThumbLength = Value;
  if (HandleAllocated()) Perform(TBM_SETTHUMBLENGTH, WPARAM(Value), 0);
}

void TTrackBar::SetSelStart(int32_t Value) {
  FSelStart = Value;
  ApplySel();
}

void TTrackBar::SetSelEnd(int32_t Value) {
  FSelEnd = Value;
  ApplySel();
}

void TTrackBar::SetTickMarks(TTickMark Value) {
  if (Value == FTickMarks) return;
  FTickMarks = Value;
  RecreateWnd();
}

void TTrackBar::SetTickStyle(TTickStyle Value) {
  if (Value == FTickStyle) return;
  FTickStyle = Value;
  RecreateWnd();
}

void TTrackBar::SetOrientation(TTrackBarOrientation Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  SetBounds(Left(), Top(), Height(), Width());
  RecreateWnd();
}

void TTrackBar::SetSliderVisible(bool Value) {
  if (Value == FSliderVisible) return;
  FSliderVisible = Value;
  RecreateWnd();
}

// Each tick is also kept in FTicks so CreateWnd can replay it after a recreate. A duplicate value
// is stored twice.
void TTrackBar::SetTick(int32_t Value) {
  FTicks.push_back(Value);
  if (HandleAllocated()) Perform(TBM_SETTIC, 0, LPARAM(Value));
}

// Watches the bar across the base Changed, so OnChange does not fire on a bar freed by it.
void TTrackBar::Changed() {
  TComponentRef<TTrackBar> self(this);
  TWinControl::Changed();
  if (self) FireEvent(OnChange, this);
}

// Every scroll notification reads the native position, but only an actual move updates the cache
// and fires Changed. A click that leaves the thumb in place raises no event.
void TTrackBar::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_HSCROLL:
    case CN_VSCROLL: {
      const int32_t pos = int32_t(Perform(TBM_GETPOS, 0, 0));
      if (pos != FPosition) {
        FPosition = pos;
        Changed();
      }
      Message.Result = 0;
      return;
    }
    default: TWinControl::Dispatch(Message); return;
  }
}
