// TControl: geometry, alignment requests, visibility, text, font and colour
// notifications, mouse messages and events; size constraints; helpers.
#include "platform/vcl/controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gui/win_paint.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/format.h"
#include "platform/rtl/threads.h"
#include "platform/vcl/controls_internal.h"
#include "platform/vcl/forms.h"
#include "platform/rtl/scopeguard.h"

namespace {

// The WindowProc a control starts with; recognisable so that a replacement
// can be told apart.
struct TOwnWndProc {
  // The control this forwards to. HasOwnWindowProc and PutHooksInFront compare it with this, so a
  // forwarder copied from another control does not count as this control's own.
  TControl* Self;
  void operator()(TMessage& Message) const { Self->WndProc(Message); }
};

// The WindowProc while hooks are in place: the newest hook first.
struct THookedWndProc {
  TControl* Self;
  // INT32_MAX is above every hook Id, so CallNextWindowProc starts at the newest hook (the last in
  // Hooks) and falls through to Below when there is none.
  void operator()(TMessage& Message) const { Self->CallNextWindowProc(INT32_MAX, Message); }
};

// True only when Proc holds this very control's hooked forwarder. A THookedWndProc of another
// control, or any wrapper around one, gives false, since target<> sees only the stored type.
bool IsHookedWndProc(const TWndMethod& Proc, const TControl* Self) {
  const THookedWndProc* p = Proc.target<THookedWndProc>();
  return p != nullptr && p->Self == Self;
}

// The aligned edge plus both edges along it, all four for alClient, and left-top for every other
// value, alNone and alCustom included.
TAnchors AnchorsFor(TAlign Align) {
  using A = TAnchorKind;
  switch (Align) {
    case TAlign::alTop: return TAnchors{A::akLeft, A::akTop, A::akRight};
    case TAlign::alBottom: return TAnchors{A::akLeft, A::akRight, A::akBottom};
    case TAlign::alLeft: return TAnchors{A::akLeft, A::akTop, A::akBottom};
    case TAlign::alRight: return TAnchors{A::akRight, A::akTop, A::akBottom};
    case TAlign::alClient: return TAnchors{A::akLeft, A::akTop, A::akRight, A::akBottom};
    default: return TAnchors{A::akLeft, A::akTop};
  }
}

// Horizontal marks the row alignments (top, bottom) and Vertical the column ones (left, right).
// SetAlign uses them to spot a turn from one kind to the other.
bool Horizontal(TAlign A) { return A == TAlign::alTop || A == TAlign::alBottom; }
bool Vertical(TAlign A) { return A == TAlign::alLeft || A == TAlign::alRight; }

// Copies at most size - 1 bytes without splitting a UTF-8 sequence.
LRESULT CopyText(const String& text, char* buffer, size_t size) {
  // No room even for the terminator: nothing is written and 0 is returned.
  if (buffer == nullptr || size == 0) return 0;
  // For example, a 10-byte text and size 4 give n = 3.
  size_t n = std::min(text.size(), size - 1);
  // Only when the text is cut, step back over continuation bytes (10xxxxxx) so that a sequence is
  // dropped whole. Example: the bytes 68 C3 A9 ... with size 3 give n = 2; byte 2 is a
  // continuation, so n = 1 and only the first byte is copied.
  if (n < text.size())
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  // The count leaves out the terminator, as WM_GETTEXT's result does.
  return LRESULT(n);
}

}  // namespace

// A hook removed while it runs (its component freed by a message it passes
// on) stays alive until it returns: each call holds its own reference, and
// learns from it whether the hook is still in place.
struct TControl::TWndHooks {
  // Id is 0 for Below and 1 upward for hooks. Removed is set once the hook leaves the list or the
  // control goes, and CallNextWindowProc reports it to the running hook.
  struct THook {
    int32_t Id = 0;
    TWndMethod Proc;
    bool Removed = false;
  };
  std::vector<std::shared_ptr<THook>> Hooks;  // oldest first
  std::shared_ptr<THook> Below;               // WindowProc when the hooks were put in front of it
  bool Installed = false;                     // WindowProc leads to the hooks
  // Ids come from a pre-increment and are never reused, so a later hook always has a larger Id.
  // CallNextWindowProc relies on that order to find the next older hook.
  int32_t LastId = 0;
  // The control goes: a hook still running learns it.
  ~TWndHooks() {
    for (const auto& h : Hooks) h->Removed = true;
  }
};

// ================================================================================
// Shared helpers
// ================================================================================

TControl* VclCaptureControl = nullptr;

// Compares the font attributes one by one; both pointers must be non-null. SetFont and
// CMParentFontChanged use it to skip an Assign that would change nothing.
bool VclFontsEqual(TFont* A, TFont* B) {
  return A->Name() == B->Name() && A->Height() == B->Height() && A->Style() == B->Style() && A->Color() == B->Color() &&
         A->Charset() == B->Charset() && A->Pitch() == B->Pitch() && A->Orientation() == B->Orientation();
}

// Puts back the control's own forwarder over any hook forwarder or replacement, leaving FWndHooks
// as it is. If hooks remain, the next Perform puts them back in front.
void VclResetWindowProc(TControl* Control) { Control->WindowProc = TOwnWndProc{Control}; }

// Debug builds abort when a control is used off the main thread; in release builds the check
// compiles away.
void VclCheckThread(const char* Where) {
#ifndef NDEBUG
  if (!IsMainThread()) {
    std::fprintf(stderr, "%s: controls are used on the main thread only\n", Where);
    std::abort();
  }
#else
  (void)Where;
#endif
}

// Builds the shift state from a mouse message's key flags. Alt is not among those flags, so it is
// read from the live keyboard state instead.
TShiftState KeysToShiftState(uint32_t Keys) {
  TShiftState s;
  if (Keys & MK_SHIFT) s.Include(ssShift);
  if (Keys & MK_CONTROL) s.Include(ssCtrl);
  if (Keys & MK_LBUTTON) s.Include(ssLeft);
  if (Keys & MK_RBUTTON) s.Include(ssRight);
  if (Keys & MK_MBUTTON) s.Include(ssMiddle);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

// Bit 29 of KeyData is a key message's context code, set when Alt was down with the key. The live
// Alt state is accepted too.
TShiftState KeyDataToShiftState(int32_t KeyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if ((uint32_t(KeyData) & (1u << 29)) != 0 || GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

// Reads every modifier and button from the current key state. GetKeyState gives a negative value
// while a key is down.
TShiftState KeyboardStateToShiftState() {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  if (GetKeyState(VK_LBUTTON) < 0) s.Include(ssLeft);
  if (GetKeyState(VK_RBUTTON) < 0) s.Include(ssRight);
  if (GetKeyState(VK_MBUTTON) < 0) s.Include(ssMiddle);
  return s;
}

// The default report writes the control's class and name to stderr. It is a replaceable
// std::function.
std::function<void(TControl* Control)> OnForeignWindowProc = [](TControl* Control) {
  std::fprintf(stderr, "%s '%s' destroyed with a replaced WindowProc still installed\n", Control->ClassName(),
               Control->Name().c_str());
};

// ================================================================================
// Free functions
// ================================================================================

TCustomForm* GetParentForm(TControl* Control) {
  // Climbs to the topmost parent. The result is null when that root is not a form.
  if (Control == nullptr) return nullptr;
  while (Control->Parent() != nullptr) Control = Control->Parent();
  return dynamic_cast<TCustomForm*>(Control);
}

// Like GetParentForm, but it throws instead of returning null. A null Control puts an empty name
// in the message.
TCustomForm* ValidParentForm(TControl* Control) {
  TCustomForm* f = GetParentForm(Control);
  if (f == nullptr)
    throw EInvalidOperation("Control '%s' has no parent window", {Control != nullptr ? Control->Name() : String()});
  return f;
}

// Walks up from the window under the point to the first one FindControl maps to a control, so a
// point over a foreign child window still finds the control holding it.
TWinControl* FindVCLWindow(const TPoint& Pos) {
  HWND h = WindowFromPoint(Pos);
  while (h != nullptr) {
    if (TWinControl* c = FindControl(h)) return c;
    h = GetParent(h);
  }
  return nullptr;
}

// Prefers the child control under the point, given in the window's client coordinates. The window
// itself is the target when no child is there.
TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled) {
  TWinControl* w = FindVCLWindow(Pos);
  if (w == nullptr) return nullptr;
  if (TControl* c = w->ControlAtPos(w->ScreenToClient(Pos), AllowDisabled)) return c;
  return w;
}

// The window system captures only windows, so a windowless control's capture is held by its parent
// while VclCaptureControl records the control. The recorded control is returned only while that
// parent still holds the capture.
TControl* GetCaptureControl() {
  TControl* c = FindControl(GetCapture());
  if (c != nullptr && VclCaptureControl != nullptr && VclCaptureControl->Parent() == c) return VclCaptureControl;
  return c;
}

// Capture is always released first, so a null Control just releases it. A windowless control with
// no parent gets no capture at all.
void SetCaptureControl(TControl* Control) {
  ReleaseCapture();
  VclCaptureControl = nullptr;
  if (Control == nullptr) return;
  auto* w = dynamic_cast<TWinControl*>(Control);
  if (w == nullptr) {
    if (Control->Parent() == nullptr) return;
    VclCaptureControl = Control;
    w = Control->Parent();
  }
  // For a windowless control, this is the parent's handle.
  SetCapture(w->Handle());
}

// ================================================================================
// TSizeConstraints
// ================================================================================

void TSizeConstraints::Assign(TPersistent* Source) {
  // Copies all four limits at once and fires Change only once, so the setters' clamping between
  // minimum and maximum is not applied here.
  if (auto* s = dynamic_cast<TSizeConstraints*>(Source)) {
    FMinHeight = s->FMinHeight;
    FMaxHeight = s->FMaxHeight;
    FMinWidth = s->FMinWidth;
    FMaxWidth = s->FMaxWidth;
    Change();
    return;
  }
  TPersistent::Assign(Source);
}

// A maximum of 0 means no limit. A positive maximum below the minimum pulls the minimum down: with
// MinHeight at 50, SetMaxHeight(30) leaves both at 30.
void TSizeConstraints::SetMaxHeight(int32_t Value) {
  if (Value == FMaxHeight) return;
  FMaxHeight = Value;
  if (Value > 0 && Value < FMinHeight) FMinHeight = Value;
  Change();
}

// The same rule as SetMaxHeight: a positive maximum below MinWidth lowers MinWidth to it.
void TSizeConstraints::SetMaxWidth(int32_t Value) {
  if (Value == FMaxWidth) return;
  FMaxWidth = Value;
  if (Value > 0 && Value < FMinWidth) FMinWidth = Value;
  Change();
}

// A minimum above a positive maximum pushes the maximum up. With MaxHeight at 0 (no limit) the
// maximum is left alone.
void TSizeConstraints::SetMinHeight(int32_t Value) {
  if (Value == FMinHeight) return;
  FMinHeight = Value;
  if (FMaxHeight > 0 && Value > FMaxHeight) FMaxHeight = Value;
  Change();
}

void TSizeConstraints::SetMinWidth(int32_t Value) {
  if (Value == FMinWidth) return;
  FMinWidth = Value;
  if (FMaxWidth > 0 && Value > FMaxWidth) FMaxWidth = Value;
  Change();
}

// Fired after each real change. TControl's constructor points it at a reapply of the current
// bounds.
void TSizeConstraints::Change() {
  if (OnChange) OnChange(this);
}

// ================================================================================
// TControl
// ================================================================================

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  VclCheckThread("TControl");
  // Starts with its own forwarder, so HasOwnWindowProc holds until something replaces it.
  WindowProc = TOwnWndProc{this};
  FControlStyle = TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csClickEvents,
                                TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks};
  FFont = std::make_unique<TFont>();
  // Each change of the font becomes a CM_FONTCHANGED through FontChanged.
  FFont->OnChange = [this](TObject* Sender) { FontChanged(Sender); };
  FConstraints = std::make_unique<TSizeConstraints>(this);
  // Reapplying the same bounds runs them through CheckNewSize, so new limits take effect at once.
  // When the clamp leaves the size as it is, SetBounds returns without changes.
  FConstraints->OnChange = [this](TObject*) { SetBounds(FLeft, FTop, FWidth, FHeight); };
}

TControl::~TControl() {
  Destroying();
  // The application stops pointing at this control as the one under the mouse.
  if (Application != nullptr && Application->FMouseControl == this) Application->FMouseControl = nullptr;
  // A windowless control holding capture through its parent: the capture is released only if that
  // parent's window still holds it.
  if (VclCaptureControl == this) {
    VclCaptureControl = nullptr;
    if (FParent != nullptr && FParent->HandleAllocated() && GetCapture() == FParent->WindowHandle()) ReleaseCapture();
  }
  FActionLink.reset();
  // Last step: the parent drops the control from its list.
  if (FParent != nullptr) FParent->RemoveControl(this);
}

bool TControl::HasOwnWindowProc() const {
  // True when WindowProc, looking past hooks that are still in front but empty, is this control's
  // own forwarder.
  const TWndMethod* proc = &WindowProc;
  // Hooks gone, and a replacement that wrapped them meanwhile gone too.
  if (FWndHooks != nullptr && FWndHooks->Hooks.empty() && IsHookedWndProc(WindowProc, this))
    proc = &FWndHooks->Below->Proc;
  const TOwnWndProc* p = proc->target<TOwnWndProc>();
  return p != nullptr && p->Self == this;
}

// The hooks are put in front of WindowProc again when it no longer leads to
// them: the first time, and after a replacement made before them was taken
// off (WindowProc is the control's own again). A replacement of unknown kind
// is taken to wrap them, as one made over them does.
void TControl::PutHooksInFront() {
  // Needs FWndHooks. It returns when the hooks are installed and WindowProc is not the control's
  // own, which it takes to lead to them. Otherwise the current WindowProc is kept as Below and the
  // hooked forwarder takes its place.
  TWndHooks& h = *FWndHooks;
  const TOwnWndProc* own = WindowProc.target<TOwnWndProc>();
  if (h.Installed && (own == nullptr || own->Self != this)) return;
  // Below gets Id 0, below every hook Id, so CallNextWindowProc falls to it after the oldest hook.
  h.Below = std::make_shared<TWndHooks::THook>(TWndHooks::THook{0, WindowProc});
  WindowProc = THookedWndProc{this};
  h.Installed = true;
}

// Returns the new hook's Id, which UnhookWindowProc and CallNextWindowProc need. A new hook runs
// before all earlier ones.
int32_t TControl::HookWindowProc(TWndMethod Hook) {
  if (FWndHooks == nullptr) FWndHooks = std::make_unique<TWndHooks>();
  PutHooksInFront();
  TWndHooks& h = *FWndHooks;
  // Example: the first hook gets Id 1 and the next gets 2. Hook 2 runs first and passes to 1,
  // which passes to Below.
  h.Hooks.push_back(std::make_shared<TWndHooks::THook>(TWndHooks::THook{++h.LastId, std::move(Hook)}));
  return h.LastId;
}

// Unknown Ids, and a control with no hooks, are ignored. The entry is marked Removed as it leaves
// the list, so a call of it still running learns it is gone.
void TControl::UnhookWindowProc(int32_t HookId) {
  if (FWndHooks == nullptr) return;
  TWndHooks& h = *FWndHooks;
  std::erase_if(h.Hooks, [HookId](const auto& Entry) {
    if (Entry->Id == HookId) Entry->Removed = true;
    return Entry->Id == HookId;
  });
  // A replacement put over the hooks keeps calling them, so they stay in
  // place, empty, until it has gone.
  if (!h.Hooks.empty() || !IsHookedWndProc(WindowProc, this)) return;
  // The last hook is gone and nothing sits over them, so WindowProc goes back to what it was when
  // they were put in front.
  WindowProc = h.Below->Proc;
  h.Installed = false;
}

// Nothing of the control is touched once the message has passed on: it may
// have gone with it.
bool TControl::CallNextWindowProc(int32_t HookId, TMessage& Message) {
  // With no hooks ever added, the message goes straight to the control's own WndProc. The result
  // is false because no hook is asking.
  if (FWndHooks == nullptr) {
    WndProc(Message);
    return false;
  }
  // next starts at Below, which serves the oldest hook and any Id below all hooks.
  std::shared_ptr<TWndHooks::THook> next = FWndHooks->Below, self;
  // Scans newest first for the first hook older than HookId, noting the caller's own entry on the
  // way. Example: with hooks 1, 2 and 3, HookId 3 passes to 2, and HookId 1 passes to Below.
  for (auto it = FWndHooks->Hooks.rbegin(); it != FWndHooks->Hooks.rend(); ++it) {
    if ((*it)->Id == HookId) self = *it;
    if ((*it)->Id < HookId) {
      next = *it;
      break;
    }
  }
  // The local shared_ptr keeps the next hook alive while it runs, even if it is unhooked
  // meanwhile.
  if (next != nullptr && next->Proc) next->Proc(Message);
  // Tells the caller whether its own hook is still in place. This is read from the local
  // reference, not from the control, which may be gone.
  return self != nullptr && !self->Removed;
}

// On opRemove, drops the references to a popup menu component or a linked action that is being
// freed, so neither is used afterwards.
void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove) {
    if (AComponent == FPopupMenuComponent) {
      FPopupMenu = nullptr;
      FPopupMenuComponent = nullptr;
    }
    // Resetting the link also unregisters it from the action, through TControlActionLink's
    // destructor.
    if (FActionLink && static_cast<TComponent*>(FActionLink->Action()) == AComponent) FActionLink.reset();
  }
}

// ---- Parent --------------------------------------------------------------------

void TControl::SetParent(TWinControl* AParent) {
  // Setting the same parent does nothing.
  if (FParent == AParent) return;
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (FParent != nullptr) FParent->RemoveControl(this);
  if (AParent != nullptr) {
    // The anchor base is taken against the new parent's client size. A control given no parent
    // keeps its old one.
    AParent->InsertControl(this);
    UpdateAnchorRules();
  }
}

// ---- Geometry --------------------------------------------------------------------

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // CheckNewSize may clamp the requested size in place. A veto, or a control freed by a handler,
  // stops here.
  if (!CheckNewSize(AWidth, AHeight)) return;
  // Compared after clamping, so a request the constraints reduce to the current bounds changes
  // nothing.
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // The old area is invalidated before the fields change and the new one after, so both get
  // repainted.
  InvalidateControl(FVisible, false);
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  UpdateAnchorRules();
  Invalidate();
  // The realignment sizes the siblings, whose OnResize may free this control.
  if (!Survives([this] { RequestAlign(); })) return;
  // Resize fires OnResize only when the size differs from the last one it reported.
  Resize();
}

// Stores the rectangle without checks, invalidation, alignment or events; the caller must see to
// those.
void TControl::UpdateBoundsRect(const TRect& R) {
  FLeft = R.Left;
  FTop = R.Top;
  FWidth = R.Width();
  FHeight = R.Height();
}

// In the control's own coordinates: the origin at 0,0 with the full width and height.
TRect TControl::ClientRect() { return TRect{0, 0, FWidth, FHeight}; }

// Adds the non-client extra (outer size minus client size) to the wanted client size. With this
// ClientRect that extra is 0, so a client size of 80 by 20 gives bounds of 80 by 20.
void TControl::SetClientSize(const TPoint& Value) {
  TRect r = ClientRect();
  SetBounds(FLeft, FTop, FWidth - r.Right + Value.X, FHeight - r.Bottom + Value.Y);
}

// The screen position of the client area is the parent's client origin plus this control's
// position in it. It throws when there is no parent.
TPoint TControl::ClientOrigin() {
  if (FParent == nullptr) throw EInvalidOperation("Control '%s' has no parent window", {Name()});
  TPoint p = FParent->ClientOrigin();
  return TPoint{p.X + FLeft, p.Y + FTop};
}

TPoint TControl::ClientToScreen(const TPoint& Point) {
  TPoint o = ClientOrigin();
  return TPoint{Point.X + o.X, Point.Y + o.Y};
}

TPoint TControl::ScreenToClient(const TPoint& Point) {
  TPoint o = ClientOrigin();
  return TPoint{Point.X - o.X, Point.Y - o.Y};
}

// Adds up the offsets of each control from this one up to AParent, which defaults to the direct
// parent. Example: a control at 10,5 in a panel at 20,30 on the form maps 0,0 to 30,35 on the
// form. It throws when AParent is not an ancestor.
TPoint TControl::ClientToParent(const TPoint& Point, TWinControl* AParent) {
  if (AParent == nullptr) AParent = FParent;
  if (AParent == nullptr) throw EInvalidOperation("Control '%s' has no parent window", {Name()});
  TPoint r = Point;
  TControl* c = this;
  while (c != AParent) {
    if (c->FParent == nullptr) throw EInvalidOperation("'%s' is not a parent of '%s'", {AParent->Name(), Name()});
    r.X += c->FLeft;
    r.Y += c->FTop;
    c = c->FParent;
  }
  return r;
}

// The inverse of ClientToParent, found by subtracting the offset of the origin.
TPoint TControl::ParentToClient(const TPoint& Point, TWinControl* AParent) {
  TPoint o = ClientToParent(TPoint{0, 0}, AParent);
  return TPoint{Point.X - o.X, Point.Y - o.Y};
}

// Sets the anchors that suit the new alignment and swaps width and height on a turn between row
// and column. It then asks the parent to realign.
void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value) return;
  TAlign old = FAlign;
  FAlign = Value;
  FAnchors = AnchorsFor(Value);
  // Among the four side alignments, Horizontal(old) == Vertical(Value) holds only for a turn
  // between the top/bottom pair and the left/right pair. Example: alTop at 200 by 30 turned alLeft
  // becomes 30 by 200, while alTop to alBottom keeps its size.
  if (old != TAlign::alNone && old != TAlign::alClient && Value != TAlign::alNone && Value != TAlign::alClient &&
      Value != TAlign::alCustom && old != TAlign::alCustom && Horizontal(old) == Vertical(Value)) {
    SetBounds(FLeft, FTop, FHeight, FWidth);  // turned between a row and a column
  }
  RequestAlign();
}

// Anchors set here last until the next SetAlign, which overwrites them.
void TControl::SetAnchors(TAnchors Value) {
  if (FAnchors == Value) return;
  FAnchors = Value;
  UpdateAnchorRules();
}

// Records the parent's client size and the control's bounds as the base that anchoring works from.
// It is skipped while FAnchorMove is set or when there is no parent.
void TControl::UpdateAnchorRules() {
  if (FAnchorMove || FParent == nullptr) return;
  TRect pr = FParent->ClientRect();
  FOriginalParentSize = TPoint{pr.Right, pr.Bottom};
  FAnchorBounds = BoundsRect();
}

// Without a parent there is nothing to align against, so the request is dropped.
void TControl::RequestAlign() {
  if (FParent != nullptr) FParent->AlignControl(this);
}

// Keeps OnResize from firing twice for the same size; the first call always fires.
void TControl::Resize() {
  if (FLastResizeValid && FLastResizeWidth == FWidth && FLastResizeHeight == FHeight) return;
  FLastResizeValid = true;
  FLastResizeWidth = FWidth;
  FLastResizeHeight = FHeight;
  FireEvent(OnResize, this);
}

// OnCanResize may change the proposed size through the references, or veto it through result.
bool TControl::CanResize(int32_t& NewWidth, int32_t& NewHeight) {
  bool result = true;
  FireEvent(OnCanResize, this, NewWidth, NewHeight, result);
  return result;
}

// The base version accepts any size unchanged.
bool TControl::CanAutoSize(int32_t&, int32_t&) { return true; }

void TControl::ConstrainedResize(int32_t& MinWidth, int32_t& MinHeight, int32_t& MaxWidth, int32_t& MaxHeight) {
  FireEvent(OnConstrainedResize, this, MinWidth, MinHeight, MaxWidth, MaxHeight);
}

// OnConstrainedResize may widen or narrow the limits for this one resize without touching
// FConstraints. Zero limits are ignored. The maximum is applied before the minimum, so a minimum
// above the maximum wins: min 100 and max 80 turn 90 into 100.
void TControl::DoConstrainedResize(int32_t& NewWidth, int32_t& NewHeight) {
  int32_t minW = FConstraints->MinWidth(), minH = FConstraints->MinHeight();
  int32_t maxW = FConstraints->MaxWidth(), maxH = FConstraints->MaxHeight();
  ConstrainedResize(minW, minH, maxW, maxH);  // nothing of the control is touched after
  if (maxW > 0 && NewWidth > maxW) NewWidth = maxW;
  if (minW > 0 && NewWidth < minW) NewWidth = minW;
  if (maxH > 0 && NewHeight > maxH) NewHeight = maxH;
  if (minH > 0 && NewHeight < minH) NewHeight = minH;
}

// The size handlers may free the control: no size is taken then.
bool TControl::CheckNewSize(int32_t& NewWidth, int32_t& NewHeight) {
  // Works on copies and writes back only when the size is accepted, so a vetoed request leaves the
  // caller's values as they were.
  int32_t w = NewWidth, h = NewHeight;
  bool can = false;
  // The order is OnCanResize, then the constraints, then the autosize proposal, which is clamped
  // again.
  if (!Survives([&] { can = CanResize(w, h); }) || !can) return false;
  if (!Survives([&] { DoConstrainedResize(w, h); })) return false;
  // While DoAutoSize runs, FAutoSizing is above 0, so the size it asked for is not autosized a
  // second time.
  if (FAutoSize && FAutoSizing == 0) {
    int32_t w2 = w, h2 = h;
    // A refused autosize keeps the size already constrained.
    if (CanAutoSize(w2, h2)) {
      if (!Survives([&] { DoConstrainedResize(w2, h2); })) return false;
      w = w2;
      h = h2;
    }
  }
  NewWidth = w;
  NewHeight = h;
  return true;
}

// Turning autosize on resizes at once; turning it off keeps the current size.
void TControl::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  if (Value) AdjustSize();
}

void TControl::AdjustSize() { DoAutoSize(); }

// FAutoSizing keeps the SetBounds below from starting autosize again, whether through CheckNewSize
// or through a nested DoAutoSize.
void TControl::DoAutoSize() {
  if (!FAutoSize || FAutoSizing != 0) return;
  int32_t w = FWidth, h = FHeight;
  if (!CanAutoSize(w, h)) return;
  ++FAutoSizing;
  const TComponentRef<TControl> self(this);  // OnResize may free it
  // The counter is stepped back only if the control still exists.
  auto cleanup = ScopeExit([&] {
    if (self) --FAutoSizing;
  });
  SetBounds(FLeft, FTop, w, h);
}

// Passes the control itself in LParam as the one that changed.
void TControl::Changed() { Perform(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this)); }

// ---- Visibility ---------------------------------------------------------------------

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  VisibleChanging();
  FVisible = Value;
  // Showing or hiding a window fires its OnShow or OnHide, which may free it.
  if (!Survives([&] { Perform(CM_VISIBLECHANGED, WPARAM(Value), 0); })) return;
  // Realignment comes after the notification, so the parent lays out with the new visibility.
  RequestAlign();
}

void TControl::Show() { SetVisible(true); }

void TControl::Hide() { SetVisible(false); }

// In the base Dispatch, CM_ENABLEDCHANGED repaints the control.
void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

// ---- Text ------------------------------------------------------------------------------

String TControl::GetText() {
  // Goes through the message path, so whatever answers WM_GETTEXTLENGTH and WM_GETTEXT (a subclass
  // or a hook) supplies the text.
  int32_t len = GetTextLen();
  if (len <= 0) return String();
  // One byte more for the terminator. The string is then cut to the count copied, which may be
  // shorter, for instance when CopyText backs off a split UTF-8 sequence.
  String s(size_t(len) + 1, '\0');
  int32_t n = GetTextBuf(s.data(), len + 1);
  s.resize(size_t(std::max(n, 0)));
  return s;
}

void TControl::SetText(const String& Value) {
  // Setting the same text sends nothing, so there is no CM_TEXTCHANGED.
  if (GetText() == Value) return;
  SetTextBuf(Value.c_str());
}

int32_t TControl::GetTextLen() { return int32_t(Perform(WM_GETTEXTLENGTH, 0, 0)); }

int32_t TControl::GetTextBuf(char* Buffer, int32_t BufSize) {
  // An unusable buffer gives 0 and sends no message.
  if (Buffer == nullptr || BufSize <= 0) return 0;
  return int32_t(Perform(WM_GETTEXT, WPARAM(BufSize), reinterpret_cast<LPARAM>(Buffer)));
}

void TControl::SetTextBuf(const char* Buffer) {
  // The window's change notification fires a handler that may free the control.
  if (!Survives([&] { Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Buffer != nullptr ? Buffer : "")); })) return;
  // CM_TEXTCHANGED comes only after the text has been stored.
  Perform(CM_TEXTCHANGED, 0, 0);
}

// ---- Appearance -----------------------------------------------------------------------

void TControl::FontChanged(TObject*) {
  // A change made outside CMParentFontChanged makes the font the control's own, so it stops
  // following the parent's. The parent's copy keeps FParentFont through FFontUpdating.
  if (FFontUpdating == 0) FParentFont = false;
  FDesktopFont = false;
  Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::SetFont(TFont* Value) {
  // A null font, or one equal to the current font, is ignored and causes no change notification.
  if (Value == nullptr || VclFontsEqual(FFont.get(), Value)) return;
  FFont->Assign(Value);
}

// Turning ParentFont on takes the parent's font at once through CM_PARENTFONTCHANGED; turning it
// off keeps the current font.
void TControl::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  if (FParent != nullptr && Value) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

// Any direct colour breaks the link with the parent's colour; CMParentColorChanged restores the
// flag after it calls this.
void TControl::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  FParentColor = false;
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  if (FParent != nullptr && Value) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TControl::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  Perform(CM_CURSORCHANGED, 0, 0);
}

// Even when the value is the same, an explicit set stops the control following the parent's
// ShowHint.
void TControl::SetShowHint(bool Value) {
  if (FShowHint != Value) {
    FShowHint = Value;
    FParentShowHint = false;
    Perform(CM_SHOWHINTCHANGED, 0, 0);
  } else {
    FParentShowHint = false;
  }
}

void TControl::SetParentShowHint(bool Value) {
  if (FParentShowHint == Value) return;
  FParentShowHint = Value;
  if (FParent != nullptr && Value) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

// FFontUpdating tells FontChanged that this change comes from the parent, so FParentFont stays
// true. Equal fonts are skipped.
void TControl::CMParentFontChanged(TMessage&) {
  if (!FParentFont || FParent == nullptr) return;
  if (VclFontsEqual(FFont.get(), FParent->Font())) return;
  ++FFontUpdating;
  auto cleanup = ScopeExit([&] { --FFontUpdating; });
  FFont->Assign(FParent->Font());
}

// A nonzero WParam carries the colour in LParam. Otherwise the parent's colour is read, or the
// current colour kept when there is no parent. FParentColor is set again because SetColor clears
// it.
void TControl::CMParentColorChanged(TMessage& Message) {
  if (!FParentColor) return;
  TColor c = Message.WParam != 0 ? TColor(Message.LParam) : (FParent != nullptr ? FParent->Color() : FColor);
  SetColor(c);
  FParentColor = true;
}

// SetShowHint clears FParentShowHint, so it is set again afterwards.
void TControl::CMParentShowHintChanged(TMessage&) {
  if (!FParentShowHint || FParent == nullptr) return;
  SetShowHint(FParent->ShowHint());
  FParentShowHint = true;
}

// ---- Popup menu and actions -------------------------------------------------------------

void TControl::AssignPopupMenu(TPopupMenu* Menu, TComponent* AsComponent) {
  // AsComponent is what free notification and Notification track; Menu is what GetPopupMenu
  // returns.
  if (FPopupMenuComponent == AsComponent) return;
  // The old menu stops reporting its freeing to this control before the new one starts.
  if (FPopupMenuComponent != nullptr) FPopupMenuComponent->RemoveFreeNotification(this);
  FPopupMenu = Menu;
  FPopupMenuComponent = AsComponent;
  if (AsComponent != nullptr) AsComponent->FreeNotification(this);
}

TPopupMenu* TControl::GetPopupMenu() { return FPopupMenu; }

TBasicAction* TControl::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

// Null unlinks the action and clears csActionClient. Otherwise the link is made on first use and
// reused after that, the control takes the action's properties at once, and the action will notify
// the control when it is freed.
void TControl::SetAction(TBasicAction* Value) {
  if (Value == nullptr) {
    FActionLink.reset();
    FControlStyle.Exclude(TControlStyleItem::csActionClient);
    return;
  }
  if (!FActionLink) FActionLink = std::make_unique<TControlActionLink>(this);
  FActionLink->SetAction(Value);
  FControlStyle.Include(TControlStyleItem::csActionClient);
  ActionChange(Value, false);
  Value->FreeNotification(this);
}

// Only TCustomAction carries properties, so any other action is ignored. Each setter may fire its
// own notifications, and SetVisible, which comes last, may realign.
void TControl::ActionChange(TObject* Sender, bool) {
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  if (a == nullptr) return;
  SetCaption(a->Caption());
  SetEnabled(a->Enabled());
  SetHint(a->Hint());
  SetVisible(a->Visible());
}

// Lets the linked action refresh its state through its Update, which for a TCustomAction asks its
// list first.
void TControl::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

// ---- Painting (the parent does the work) ---------------------------------------------------

void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
  // A windowless control is drawn in its parent's window, so the area is invalidated there in the
  // parent's client coordinates. The background is erased unless the control or its parent is
  // opaque.
  if (!IsVisible || FParent == nullptr || !FParent->HandleAllocated()) return;
  TRect r = BoundsRect();
  const bool parentOpaque = FParent->ControlStyle().Contains(TControlStyleItem::csOpaque);
  InvalidateRect(FParent->WindowHandle(), &r, !(IsOpaque || parentOpaque));
}

// Uses the current visibility and the control's own csOpaque.
void TControl::Invalidate() { InvalidateControl(FVisible, FControlStyle.Contains(TControlStyleItem::csOpaque)); }

// Flushes pending paint of the parent's window, where this control is drawn.
void TControl::Update() {
  if (FParent != nullptr) FParent->Update();
}

// An opaque control is painted at once through a DC clipped to its bounds. Others are invalidated,
// so the background is erased, and the parent is then updated.
void TControl::Repaint() {
  if (!FVisible || FParent == nullptr || !FParent->HandleAllocated()) return;
  if (FControlStyle.Contains(TControlStyleItem::csOpaque)) {
    const HWND parent = FParent->WindowHandle();  // a paint handler may free either
    HDC dc = GetDC(parent);
    if (dc == nullptr) return;
    IntersectClipRect(dc, FLeft, FTop, FLeft + FWidth, FTop + FHeight);
    // The DC is released even if painting throws. parent and dc are local copies, so this still
    // works if the parent goes.
    auto cleanup = ScopeExit([&] { ReleaseDC(parent, dc); });
    FParent->PaintControls(dc, this);
  } else {
    Invalidate();
    Update();
  }
}

// Moves the control to the end of the parent's list (TopMost) or to its front, then repaints it. A
// control not in the list is left alone.
void TControl::SetZOrder(bool TopMost) {
  if (FParent == nullptr) return;
  auto& list = FParent->FControls;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  if (TopMost)
    list.push_back(this);
  else
    list.insert(list.begin(), this);
  // Passing opaque as true skips the erase.
  InvalidateControl(FVisible, true);
}

// ---- Messages -----------------------------------------------------------------------------

LRESULT TControl::Perform(uint32_t Msg, WPARAM WParam, LPARAM LParam) {
  // Builds a message, runs it through WindowProc and returns its Result.
  VclCheckThread("TControl::Perform");
  TMessage m = MakeMessage(Msg, WParam, LParam);
  Perform(m);
  return m.Result;
}

void TControl::Perform(TMessage& Message) {
  // A caller's replacement under the hooks taken off left WindowProc the
  // control's own: the hooks go back in front before the next message.
  if (FWndHooks != nullptr && !FWndHooks->Hooks.empty()) PutHooksInFront();
  TWndMethod proc = WindowProc;  // a handler may replace WindowProc while it runs
  proc(Message);
}

void TControl::WndProc(TMessage& Message) {
  // Without csDoubleClicks, a double-click becomes a plain button-down. The same distance,
  // WM_LBUTTONDBLCLK - WM_LBUTTONDOWN, separates each double-click message from its button-down
  // one.
  if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST) {
    if (!FControlStyle.Contains(TControlStyleItem::csDoubleClicks)) {
      switch (Message.Msg) {
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK: Message.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN; break;
        default: break;
      }
    }
    switch (Message.Msg) {
      case WM_MOUSEMOVE:
        if (Application != nullptr) Application->HintMouseMessage(this, Message);
        break;
      case WM_LBUTTONDOWN:
      // csLButtonDown tracks the left button from its press to its release on this control.
      case WM_LBUTTONDBLCLK: FControlState.Include(TControlStateItem::csLButtonDown); break;
      case WM_LBUTTONUP: FControlState.Exclude(TControlStateItem::csLButtonDown); break;
      default: break;
    }
  }
  // Every message, whether mouse or not, then goes through Dispatch.
  Dispatch(Message);
}

// Routes messages to their handlers by number; any message not matched reaches DefaultHandler.
void TControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN: WMMouseButton(Message, TMouseButton::mbLeft, true, false); return;
    case WM_RBUTTONDOWN: WMMouseButton(Message, TMouseButton::mbRight, true, false); return;
    case WM_MBUTTONDOWN: WMMouseButton(Message, TMouseButton::mbMiddle, true, false); return;
    case WM_LBUTTONDBLCLK: WMMouseButton(Message, TMouseButton::mbLeft, true, true); return;
    case WM_RBUTTONDBLCLK: WMMouseButton(Message, TMouseButton::mbRight, true, true); return;
    case WM_MBUTTONDBLCLK: WMMouseButton(Message, TMouseButton::mbMiddle, true, true); return;
    case WM_LBUTTONUP: WMMouseButton(Message, TMouseButton::mbLeft, false, false); return;
    case WM_RBUTTONUP: WMMouseButton(Message, TMouseButton::mbRight, false, false); return;
    case WM_MBUTTONUP: WMMouseButton(Message, TMouseButton::mbMiddle, false, false); return;
    case WM_MOUSEMOVE: WMMouseMove(Message); return;
    case WM_MOUSEWHEEL: WMMouseWheel(Message); return;
    case WM_CONTEXTMENU: WMContextMenu(Message); return;
    // A cancel-mode request drops this control's capture before default handling.
    case WM_CANCELMODE:
      if (GetCaptureControl() == this) SetCaptureControl(nullptr);
      DefaultHandler(Message);
      return;
    case CM_MOUSEWHEEL: CMMouseWheel(Message); return;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(Message); return;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(Message); return;
    case CM_PARENTSHOWHINTCHANGED: CMParentShowHintChanged(Message); return;
    // Invalidates even when the control has just been hidden, so the space it left is repainted.
    // The erase is skipped only for an opaque control that is now visible.
    case CM_VISIBLECHANGED:
      InvalidateControl(true, FVisible && FControlStyle.Contains(TControlStyleItem::csOpaque));
      return;
    case CM_ENABLEDCHANGED:
    case CM_FONTCHANGED:
    case CM_COLORCHANGED: Invalidate(); return;
    // Text shows as a caption only on csSetCaption controls.
    case CM_TEXTCHANGED:
      if (FControlStyle.Contains(TControlStyleItem::csSetCaption)) Invalidate();
      return;
    // Every point of a plain control counts as client area.
    case CM_HITTEST: Message.Result = HTCLIENT; return;
    case CM_CURSORCHANGED:
      // Under the pointer the new cursor shows at once.
      if (FParent != nullptr && FParent->HandleAllocated() && GetCapture() == nullptr) {
        TPoint p;
        GetCursorPos(&p);
        HWND h = FParent->WindowHandle();
        // Sends WM_SETCURSOR as if the pointer had moved, so the new cursor is picked up without
        // waiting for a move. It is skipped while a capture is held and when the pointer is over
        // another window.
        if (WindowFromPoint(p) == h)
          SendMessage(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      }
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      // Containers hear about their children too.
      if (FParent != nullptr)
        FParent->Perform(Message.Msg, 0, Message.LParam != 0 ? Message.LParam : reinterpret_cast<LPARAM>(this));
      return;
    default: DefaultHandler(Message); return;
  }
}

// Keeps the text of a windowless control in FText for the text messages. Any other message is left
// with its Result untouched.
void TControl::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETTEXT:
      // WParam is the buffer size in bytes, terminator included; the result is the number of bytes
      // copied.
      Message.Result = CopyText(FText, reinterpret_cast<char*>(Message.LParam), size_t(Message.WParam));
      return;
    // The length is in bytes, not characters.
    case WM_GETTEXTLENGTH: Message.Result = LRESULT(FText.size()); return;
    case WM_SETTEXT:
      // A null LParam clears the text; a result of 1 reports success.
      FText = Message.LParam != 0 ? reinterpret_cast<const char*>(Message.LParam) : "";
      Message.Result = 1;
      return;
    default: return;
  }
}

// ---- Mouse ------------------------------------------------------------------------------

bool TControl::MouseCapture() { return GetCaptureControl() == this; }

// Nothing happens when the capture is already as asked.
void TControl::SetMouseCapture(bool Value) {
  if (MouseCapture() == Value) return;
  SetCaptureControl(Value ? this : nullptr);
}

// Walks from this control to the top. Each active form on the way whose focused control is not
// Sender sends that control CM_CANCELMODE, and then the application window gets it too.
void TControl::SendCancelMode(TControl* Sender) {
  for (TControl* c = this; c != nullptr; c = c->FParent) {
    if (auto* f = dynamic_cast<TCustomForm*>(c)) {
      TWinControl* focused = f->ActiveControl();
      if (f->Active() && focused != nullptr && focused != Sender)
        focused->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(Sender));
    }
  }
  if (Application != nullptr && Application->FHandle != nullptr)
    SendMessage(Application->FHandle, CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(Sender));
}

// On press it cancels other modes, does the default handling, captures, then fires DblClick or
// arms csClicked, then MouseDown. On release it does the default handling, releases the capture,
// runs Click if armed and released inside, then MouseUp. self is checked after each step that can
// run handlers.
void TControl::WMMouseButton(TMessage& Message, TMouseButton Button, bool Down, bool Double) {
  TWMMouse m(Message);
  TComponentRef<TControl> self(this);
  if (Down) {
    SendCancelMode(this);
    if (!self) return;
    DefaultHandler(Message);
    if (!self) return;
    if (FControlStyle.Contains(TControlStyleItem::csCaptureMouse)) SetMouseCapture(true);
    if (Double) {
      if (FControlStyle.Contains(TControlStyleItem::csClickEvents)) DblClick();
      if (!self) return;
    } else if (Button == TMouseButton::mbLeft && FControlStyle.Contains(TControlStyleItem::csClickEvents)) {
      FControlState.Include(TControlStateItem::csClicked);
    }
    if (!FControlStyle.Contains(TControlStyleItem::csNoStdEvents)) {
      TShiftState shift = KeysToShiftState(m.Keys);
      // ssDouble tells MouseDown handlers that the press was the second of a double-click.
      if (Double) shift.Include(ssDouble);
      MouseDown(Button, shift, m.XPos, m.YPos);
    }
    return;
  }
  DefaultHandler(Message);
  if (!self) return;
  if (FControlStyle.Contains(TControlStyleItem::csCaptureMouse)) SetMouseCapture(false);
  // Released outside the client rectangle, the click is dropped but the arming is still cleared.
  // Example: pressing at 5,5 and releasing at -3,5 gives no Click.
  if (Button == TMouseButton::mbLeft && FControlState.Contains(TControlStateItem::csClicked)) {
    FControlState.Exclude(TControlStateItem::csClicked);
    if (PtInRect(ClientRect(), m.Pos())) Click();
    if (!self) return;
  }
  // MouseUp still fires after a Click, unless the control has csNoStdEvents.
  if (!FControlStyle.Contains(TControlStyleItem::csNoStdEvents))
    MouseUp(Button, KeysToShiftState(m.Keys), m.XPos, m.YPos);
}

void TControl::WMMouseMove(TMessage& Message) {
  // The window's own handling (a drag selecting) may fire an event that frees the control.
  const TComponentRef<TControl> self(this);
  DefaultHandler(Message);
  if (!self) return;
  // csNoStdEvents controls get no MouseMove.
  if (FControlStyle.Contains(TControlStyleItem::csNoStdEvents)) return;
  TWMMouse m(Message);
  MouseMove(KeysToShiftState(m.Keys), m.XPos, m.YPos);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  FireEvent(OnMouseDown, this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) { FireEvent(OnMouseMove, this, Shift, X, Y); }

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  FireEvent(OnMouseUp, this, Button, Shift, X, Y);
}

void TControl::Click() {
  // An assigned OnClick wins over a linked action.
  if (OnClick)
    FireEvent(OnClick, this);
  else if (FActionLink && FActionLink->Action() != nullptr)
    FActionLink->Execute(this);
}

void TControl::DblClick() { FireEvent(OnDblClick, this); }

// The shift state travels packed into the low word of WParam and the delta into the high word.
// CM_MOUSEWHEEL climbs the parent chain until a handler takes it.
void TControl::WMMouseWheel(TMessage& Message) {
  const uint32_t keys = LOWORD(Message.WParam);
  const int32_t delta = GET_WHEEL_DELTA_WPARAM(Message.WParam);
  const uint64_t bits = KeysToShiftState(keys).ToBits();
  const TComponentRef<TControl> self(this);  // a wheel handler may free it
  Message.Result = Perform(CM_MOUSEWHEEL, MAKEWPARAM(int32_t(bits), delta), Message.LParam);
  if (!self) return;
  // The parent chain has had its turn through CM_MOUSEWHEEL. A child whose
  // window class does not scroll by itself must not let the window system
  // pass the wheel up that chain a second time.
  if (Message.Result == 0 && (FParent == nullptr || WheelScrollsWindow())) DefaultHandler(Message);
}

// A result of 1 means handled. When the wheel is not handled here, the parent gets the same packed
// message and its result becomes this one's.
void TControl::CMMouseWheel(TMessage& Message) {
  TCMMouseWheel w(Message);
  Message.Result = 0;
  bool handled = false;
  // A handler that frees the control has had the wheel.
  if (!Survives([&] { handled = DoMouseWheel(w.ShiftState, w.WheelDelta, w.Pos()); }) || handled)
    Message.Result = 1;
  else if (FParent != nullptr)
    Message.Result = FParent->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
}

// OnMouseWheel comes first; the wheel counts as handled when FireEvent returns false or the
// handler sets handled. Otherwise deltas add up, and each full WHEEL_DELTA step fires one
// DoMouseWheelDown or DoMouseWheelUp.
bool TControl::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (!FireEvent(OnMouseWheel, this, Shift, WheelDelta, MousePos, handled) || handled) return true;
  // The remainder carries over to the next message. Example: deltas of 60 and 60 make 120, giving
  // one up step and leaving 0. A delta of -200 gives one down step and leaves -80.
  FWheelAccumulator += WheelDelta;
  while (FWheelAccumulator >= WHEEL_DELTA || FWheelAccumulator <= -WHEEL_DELTA) {
    const bool down = FWheelAccumulator < 0;
    FWheelAccumulator += down ? WHEEL_DELTA : -WHEEL_DELTA;
    if (!Survives([&] { handled = down ? DoMouseWheelDown(Shift, MousePos) : DoMouseWheelUp(Shift, MousePos); }))
      return true;
  }
  // Only the last step's handled flag is returned; with no full step it is false.
  return handled;
}

bool TControl::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  bool handled = false;
  FireEvent(OnMouseWheelDown, this, Shift, MousePos, handled);
  return handled;
}

bool TControl::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  bool handled = false;
  FireEvent(OnMouseWheelUp, this, Shift, MousePos, handled);
  return handled;
}

void TControl::DoContextPopup(TPoint MousePos, bool& Handled) { FireEvent(OnContextPopup, this, MousePos, Handled); }

// A menu opened from the keyboard appears at the control's top-left corner on screen.
TPoint TControl::KeyboardPopupPoint() { return ClientToScreen(TPoint{0, 0}); }

// A message already handled (a nonzero Result) is left alone. A screen position of -1,-1 marks a
// keyboard request, and the handler then gets -1,-1 as its client point.
void TControl::WMContextMenu(TMessage& Message) {
  if (Message.Result != 0) return;
  TPoint screen = LParamToPoint(Message.LParam);
  const bool byKey = screen.X == -1 && screen.Y == -1;
  TPoint client = byKey ? TPoint{-1, -1} : ScreenToClient(screen);
  bool handled = false;
  TComponentRef<TControl> self(this);
  DoContextPopup(client, handled);
  if (!self) return;
  Message.Result = handled ? 1 : 0;
  if (handled) return;
  TPopupMenu* menu = GetPopupMenu();
  if (menu != nullptr) {
    // Cancelling with no sender means every focused control on the way hears it.
    SendCancelMode(nullptr);
    if (!self) return;
    if (byKey) screen = KeyboardPopupPoint();
    // The control that was right-clicked becomes the menu's PopupComponent.
    if (PopupMenuAutoPopup(menu, this, screen)) {
      Message.Result = 1;
      return;
    }
  }
  // Default handling runs when neither the handler nor a menu took the message.
  DefaultHandler(Message);
}

// ================================================================================
// Action links and actions
// ================================================================================

TControlActionLink::~TControlActionLink() { SetAction(nullptr); }

// Moves the link's registration from the old action to the new one; the same action does nothing.
void TControlActionLink::SetAction(TBasicAction* Value) {
  if (FAction == Value) return;
  if (FAction != nullptr) FAction->UnregisterLink(this);
  FAction = Value;
  if (FAction != nullptr) FAction->RegisterLink(this);
}

// False when there is no action or the action has nothing that updates it.
bool TControlActionLink::Update() { return FAction != nullptr && FAction->Update(); }

// Target is the action's component only while Execute runs. It is cleared afterwards if the action
// still exists.
bool TControlActionLink::Execute(TComponent* Target) {
  if (FAction == nullptr) return false;
  // The action's handler may free the action, or the control and this link with it.
  const TComponentRef<TBasicAction> action(FAction);
  action->SetActionComponent(Target);
  auto cleanup = ScopeExit([&] {
    if (action) action->SetActionComponent(nullptr);
  });
  return action->Execute();
}

// Pushes the action's current properties to the control.
void TControlActionLink::Change() {
  if (FClient != nullptr && FAction != nullptr) FClient->ActionChange(FAction, false);
}

TBasicAction::TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}

TBasicAction::~TBasicAction() {
  Destroying();
  // Each SetAction(nullptr) unregisters its link and so shrinks FClients, which ends the loop.
  while (!FClients.empty()) {
    TControlActionLink* link = FClients.back();
    link->SetAction(nullptr);  // unregisters
  }
}

// False when no OnExecute is assigned, so callers can tell that the action did nothing.
bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  FireEvent(OnExecute, this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  FireEvent(OnUpdate, this);
  return true;
}

void TBasicAction::Change() {
  // Iterates over a copy and skips links unregistered meanwhile, since a control's ActionChange
  // runs setters that can unlink others.
  std::vector<TControlActionLink*> clients = FClients;
  for (TControlActionLink* l : clients)
    if (std::find(FClients.begin(), FClients.end(), l) != FClients.end()) l->Change();
}

// There is no duplicate check; SetAction registers a link only when its action changes.
void TBasicAction::RegisterLink(TControlActionLink* Link) { FClients.push_back(Link); }

void TBasicAction::UnregisterLink(TControlActionLink* Link) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), Link), FClients.end());
}

TCustomAction::TCustomAction(TComponent* AOwner) : TBasicAction(AOwner) {}

TCustomAction::~TCustomAction() {
  Destroying();
  SetActionList(nullptr);
}

// It refuses when disabled. It then runs Update, which may disable it, toggles Checked for
// AutoCheck, and lets the list's OnExecute take it, falling back to the action's own OnExecute. A
// freed action, or one the list handled, reports true.
bool TCustomAction::Execute() {
  if (!FEnabled) return false;
  if (!Survives([this] { Update(); }) || !FEnabled) return false;
  // Toggled before any handler runs, so handlers see the new state.
  if (FAutoCheck) SetChecked(!FChecked);
  bool handled = false;
  if (FActionList != nullptr && (!Survives([&] { handled = FActionList->ExecuteAction(this); }) || handled))
    return true;
  return TBasicAction::Execute();
}

// The list's OnUpdate comes first; the action's own OnUpdate runs only when the list does not
// handle it.
bool TCustomAction::Update() {
  bool handled = false;
  if (FActionList != nullptr && (!Survives([&] { handled = FActionList->UpdateAction(this); }) || handled)) return true;
  return TBasicAction::Update();
}

void TCustomAction::SetCaption(const String& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  Change();
}

void TCustomAction::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Change();
}

// Only checking touches the group, never unchecking, and GroupIndex 0 means no group.
// SetChecked(false) returns at once for a sibling already unchecked, so the recursion ends.
void TCustomAction::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  // Radio groups: checking one unchecks the others of the list.
  if (Value && FGroupIndex > 0 && FActionList != nullptr)
    for (TCustomAction* a : FActionList->FActions)
      if (a != this && a->FGroupIndex == FGroupIndex) a->SetChecked(false);
  Change();
}

void TCustomAction::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Change();
}

void TCustomAction::SetHint(const String& Value) {
  if (FHint == Value) return;
  FHint = Value;
  Change();
}

void TCustomAction::SetImageIndex(int32_t Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Change();
}

void TCustomAction::SetShortCut(uint16_t Value) {
  if (FShortCut == Value) return;
  FShortCut = Value;
  Change();
}

// FActionList is not set here: RemoveAction clears it and AddAction sets it.
void TCustomAction::SetActionList(TCustomActionList* Value) {
  if (FActionList == Value) return;
  if (FActionList != nullptr) FActionList->RemoveAction(this);
  if (Value != nullptr) Value->AddAction(this);
}

// -1 when the action is not in a list.
int32_t TCustomAction::Index() const {
  if (FActionList == nullptr) return -1;
  auto& l = FActionList->FActions;
  auto it = std::find(l.begin(), l.end(), this);
  return it == l.end() ? -1 : int32_t(it - l.begin());
}

void TCustomAction::Notification(TComponent* AComponent, TOperation Operation) {
  TBasicAction::Notification(AComponent, Operation);
  // When the list is being freed, the action forgets it without calling back.
  if (Operation == TOperation::opRemove && AComponent == FActionList) FActionList = nullptr;
}

TCustomActionList::TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {}

// Detaches each action from the list. RemoveAction fires no OnChange while the list is being
// destroyed.
TCustomActionList::~TCustomActionList() {
  Destroying();
  while (!FActions.empty()) RemoveAction(FActions.back());
}

TCustomAction* TCustomActionList::Actions(int32_t Index) const {
  // Throws EListError when Index is out of range.
  if (Index < 0 || Index >= ActionCount()) throw EListError("List index out of bounds (%d)", {Index});
  return FActions[size_t(Index)];
}

// There is no duplicate check; SetActionList adds an action only when its list changes.
void TCustomActionList::AddAction(TCustomAction* Action) {
  FActions.push_back(Action);
  Action->FActionList = this;
  Action->FreeNotification(this);
  FireEvent(OnChange, this);
}

void TCustomActionList::RemoveAction(TCustomAction* Action) {
  auto it = std::find(FActions.begin(), FActions.end(), Action);
  if (it == FActions.end()) return;
  FActions.erase(it);
  Action->FActionList = nullptr;
  if (!ComponentState().Contains(TComponentStateItem::csDestroying)) FireEvent(OnChange, this);
}

// The list's OnExecute gets the action and may mark it handled, which stops the action's own
// OnExecute.
bool TCustomActionList::ExecuteAction(TBasicAction* Action) {
  bool handled = false;
  FireEvent(OnExecute, Action, handled);
  return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* Action) {
  bool handled = false;
  FireEvent(OnUpdate, Action, handled);
  return handled;
}

// Walks a copy and skips actions removed meanwhile. Hidden actions are not updated.
void TCustomActionList::UpdateActions() {
  std::vector<TCustomAction*> list = FActions;
  for (TCustomAction* a : list)
    if (std::find(FActions.begin(), FActions.end(), a) != FActions.end() && a->Visible() &&
        !Survives([a] { a->Update(); }))
      return;  // a handler freed the list
}

void TCustomActionList::SetImages(TCustomImageList* Value) { FImages = Value; }

// An action being freed leaves the list without its FActionList being reset or OnChange being
// fired.
void TCustomActionList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  auto it = std::find(FActions.begin(), FActions.end(), AComponent);
  if (it != FActions.end()) FActions.erase(it);
}
