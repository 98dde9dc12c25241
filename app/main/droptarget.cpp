/*
 * Implements a drop target for windowed controls. The window system calls DragEnter, DragOver,
 * then DragLeave or Drop; each turns the pointer into client coordinates, picks an effect with
 * GetDropEffect and forwards to the assigned handlers through Guarded. A drag's data object is
 * held from DragEnter until DragLeave or Drop, and subclasses read it through GetData. A timer
 * scrolls the bound control while DragOver reports the scroll effect. TDropFileTarget reads the
 * CF_HDROP list, resolves each path through its folder's real path, drops duplicates and keeps
 * what the source said it left out.
 */
#include "app/main/droptarget.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "app/settings/guarded.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/timers.h"

namespace {

// The bits that Dragtypes filters and the keys choose among; any other bit, such as
// DROPEFFECT_SCROLL, passes through GetDropEffect untouched.
constexpr uint32_t kTypeBits = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

// The key state of a drag as a shift state; Alt is MK_ALT here, not the
// keyboard's state.
TShiftState DragShiftState(uint32_t KeyState) {
  TShiftState s;
  if (KeyState & MK_SHIFT) s.Include(ssShift);
  if (KeyState & MK_CONTROL) s.Include(ssCtrl);
  if (KeyState & MK_ALT) s.Include(ssAlt);
  if (KeyState & MK_LBUTTON) s.Include(ssLeft);
  if (KeyState & MK_RBUTTON) s.Include(ssRight);
  if (KeyState & MK_MBUTTON) s.Include(ssMiddle);
  return s;
}

String RealPath(const String& Path) {
  // With a null buffer realpath allocates the result, freed below. An empty path resolves as the
  // current folder, and a path that cannot be resolved comes back as given.
  char* resolved = ::realpath(Path.empty() ? "." : Path.c_str(), nullptr);
  const String real = resolved != nullptr ? String(resolved) : Path;
  std::free(resolved);
  return real;
}

String ResolvedName(const String& Path, std::unordered_map<String, String>& RealFolders) {
  const size_t slash = Path.rfind('/');
  const String last = slash == String::npos ? Path : Path.substr(slash + 1);
  // A name with no folder part, or ending in "/", "." or "..", has no file name to keep, so the
  // whole path is resolved.
  if (slash == String::npos || last.empty() || last == "." || last == "..") return RealPath(Path);
  const String folder = slash == 0 ? String("/") : Path.substr(0, slash);
  auto real = RealFolders.find(folder);
  // Each folder is resolved once per drop, so many names in one folder cost one realpath call. For
  // example, "/tmp/a/./x.jpg" has folder "/tmp/a/.", resolved to "/tmp/a", giving "/tmp/a/x.jpg".
  if (real == RealFolders.end()) real = RealFolders.emplace(folder, RealPath(folder)).first;
  // A folder that resolves to "/" gives "/x.jpg" rather than "//x.jpg".
  return real->second == "/" ? "/" + last : real->second + "/" + last;
}

// What the data object says it left out of its files; none when it says
// nothing.
TDropLeftOut LeftOutOf(IDataObject* Data) {
  FORMATETC f;
  f.cfFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormat(CFSTR_DROPLEFTOUT));
  STGMEDIUM medium;
  if (Data->GetData(&f, &medium) != S_OK) return TDropLeftOut{};
  // Only a global-memory medium is read; the medium is released whichever kind it was.
  const TDropLeftOut out = medium.tymed == TYMED_HGLOBAL ? ReadDropLeftOut(medium.hGlobal) : TDropLeftOut{};
  ReleaseStgMedium(&medium);
  return out;
}

FORMATETC FileListFormat() {
  FORMATETC f;
  f.cfFormat = CF_HDROP;
  f.ptd = nullptr;
  f.dwAspect = DVASPECT_CONTENT;
  f.lindex = -1;
  f.tymed = TYMED_HGLOBAL;
  return f;
}

}  // namespace

// ---- TInterfacedComponent ----------------------------------------------------------------------

HRESULT TInterfacedComponent::QueryInterface(REFIID riid, void** object) {
  // A null out-pointer is refused before anything is written.
  if (object == nullptr) return E_POINTER;
  *object = GetInterface(riid);
  if (*object == nullptr) return E_NOINTERFACE;
  // The reference handed out belongs to the caller, so each successful query adds one.
  AddRef();
  return S_OK;
}

uint32_t TInterfacedComponent::Release() {
  const uint32_t left = FRefCount.ReleaseCount();
  // The count is taken once, so nothing of the object is read after it deletes itself.
  if (left == 0) delete this;
  return left;
}

void* TInterfacedComponent::GetInterface(REFIID riid) {
  return riid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
}

// ---- TDropTarget --------------------------------------------------------------------------------

TDropTarget::TDropTarget(TComponent* AOwner) : TInterfacedComponent(AOwner) {
  // Paired with OleUninitialize in the destructor. The timer belongs to this component and stays
  // off until a drag asks to scroll.
  OleInitialize(nullptr);
  FScrollTimer = new TTimer(this);
  FScrollTimer->SetEnabled(false);
  FScrollTimer->SetInterval(ScrollInterval);
  FScrollTimer->SetOnTimer([this](TObject* Sender) { ScrollStep(Sender); });
}

TDropTarget::~TDropTarget() {
  // Revoking first stops the window system calling into an object being destroyed; the release
  // covers a drag still holding its data object.
  Revoke();
  ReleaseDataObject();
  OleUninitialize();
}

void* TDropTarget::GetInterface(REFIID riid) {
  if (riid == IID_IDropTarget || riid == IID_IUnknown) return static_cast<IDropTarget*>(this);
  return TInterfacedComponent::GetInterface(riid);
}

void TDropTarget::Register(TWinControl* Control) {
  if (Control == FControl) return;
  if (FControl != nullptr) Revoke();
  if (Control == nullptr) return;
  FControl = Control;
  // The free notification lets Notification forget the control when it is destroyed. The
  // registration holds a reference until RevokeDragDrop.
  FControl->FreeNotification(this);
  RegisterDragDrop(FControl->Handle(), static_cast<IDropTarget*>(this));
  FRegistered = true;
}

void TDropTarget::Revoke() {
  FRegistered = false;
  FScrollTimer->SetEnabled(false);
  if (FControl == nullptr) return;
  // Only a window that exists has a registration to revoke.
  if (FControl->HandleAllocated()) RevokeDragDrop(FControl->Handle());
  FControl->RemoveFreeNotification(this);
  FControl = nullptr;
}

// A bound control that goes takes its registration with its window; only
// the pointer is left to forget.
void TDropTarget::Notification(TComponent* AComponent, TOperation Operation) {
  TInterfacedComponent::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove || AComponent != static_cast<TComponent*>(FControl)) return;
  FControl = nullptr;
  FRegistered = false;
  FScrollTimer->SetEnabled(false);
}

bool TDropTarget::Scrolling() const { return FScrollTimer->Enabled(); }

TPoint TDropTarget::ClientPoint(POINTL Point) const {
  const TPoint screen{Point.x, Point.y};
  return FControl != nullptr ? FControl->ScreenToClient(screen) : screen;
}

void TDropTarget::ReleaseDataObject() {
  if (FDataObject == nullptr) return;
  IDataObject* data = FDataObject;
  // The field is cleared before the release, so nothing reached during Release finds the object
  // still held.
  FDataObject = nullptr;
  data->Release();
}

// The handlers of the application must not let an exception into the drag
// loop of the window system.
void TDropTarget::Fire(const TDropTargetEvent& Event, TShiftState Shift, TPoint Point, uint32_t& Effect) {
  if (!Event) return;
  // A copy is called, so a handler that reassigns its own event while running does not destroy the
  // function it runs in.
  const TDropTargetEvent handler = Event;
  Guarded([&] { handler(this, Shift, Point, Effect); });
}

HRESULT TDropTarget::DragEnter(IDataObject* Data, uint32_t KeyState, POINTL Point, uint32_t* Effect) {
  if (Effect == nullptr) return E_INVALIDARG;
  ClearData();
  ReleaseDataObject();
  FDataRead = false;
  // The held object takes a reference of its own, given back by ReleaseDataObject on leave, on
  // drop or on refusal.
  if (Data != nullptr) Data->AddRef();
  FDataObject = Data;
  // A drag without the target's format is refused at once: DROPEFFECT_NONE, E_FAIL and no OnEnter.
  if (FDataObject == nullptr || !HasValidFormats()) {
    ReleaseDataObject();
    *Effect = DROPEFFECT_NONE;
    return E_FAIL;
  }
  // Decided once per drag from the window style; a control with no scroll bar never starts the
  // timer.
  FCanScroll = FControl != nullptr && FControl->HandleAllocated() &&
               (GetWindowLong(FControl->Handle(), GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)) != 0;
  // FDataRead keeps the entry's result for Drop, which then does not read again.
  if (FGetDataOnEnter) FDataRead = GetData();
  const TShiftState shift = DragShiftState(KeyState);
  FLastPoint = ClientPoint(Point);
  *Effect = GetDropEffect(shift, FLastPoint, *Effect);
  Fire(OnEnter, shift, FLastPoint, *Effect);
  return S_OK;
}

// The scroll timer runs while the effect carries the scroll bit; each step
// scrolls when the pointer is near an edge.
HRESULT TDropTarget::DragOver(uint32_t KeyState, POINTL Point, uint32_t* Effect) {
  if (Effect == nullptr) return E_INVALIDARG;
  const TPoint point = ClientPoint(Point);
  const TShiftState shift = DragShiftState(KeyState);
  *Effect = GetDropEffect(shift, point, *Effect);
  Fire(OnDragOver, shift, point, *Effect);
  const bool scroll = (*Effect & DROPEFFECT_SCROLL) != 0;
  if (!scroll) FScrollTimer->SetEnabled(false);
  // The timer starts only when the pointer has moved, on a control with scroll bars, with the
  // scroll bit set. Once running, it keeps going while the pointer rests, and FLastPoint tells
  // ScrollStep where the pointer is.
  if (point != FLastPoint && FCanScroll && scroll) FScrollTimer->SetEnabled(true);
  FLastPoint = point;
  return S_OK;
}

HRESULT TDropTarget::DragLeave() {
  ClearData();
  FScrollTimer->SetEnabled(false);
  ReleaseDataObject();
  if (OnLeave) {
    const TNotifyEvent handler = OnLeave;
    Guarded([&] { handler(this); });
  }
  return S_OK;
}

HRESULT TDropTarget::Drop(IDataObject* /*Data*/, uint32_t KeyState, POINTL Point, uint32_t* Effect) {
  if (Effect == nullptr) return E_INVALIDARG;
  FScrollTimer->SetEnabled(false);
  const TShiftState shift = DragShiftState(KeyState);
  const TPoint point = ClientPoint(Point);
  *Effect = GetDropEffect(shift, point, *Effect);
  // With GetDataOnEnter the entry's read decides; otherwise the list is read now. A drag whose
  // entry was refused holds no object and gives DROPEFFECT_NONE.
  const bool read = FDataObject != nullptr && (FGetDataOnEnter ? FDataRead : GetData());
  if (!read)
    *Effect = DROPEFFECT_NONE;
  else
    Fire(OnDrop, shift, point, *Effect);
  // Files and LeftOut are emptied after OnDrop, so they are only valid inside it.
  ClearData();
  ReleaseDataObject();
  return S_OK;
}

uint32_t TDropTarget::GetDropEffect(TShiftState Shift, TPoint Point, uint32_t Effect) {
  // For example, an Effect of COPY|MOVE|LINK|SCROLL with Dragtypes {copy, move} gives
  // COPY|MOVE|SCROLL.
  uint32_t allowed = Effect & ~kTypeBits;
  if (FDragtypes.Contains(dtCopy)) allowed |= Effect & DROPEFFECT_COPY;
  if (FDragtypes.Contains(dtMove)) allowed |= Effect & DROPEFFECT_MOVE;
  if (FDragtypes.Contains(dtLink)) allowed |= Effect & DROPEFFECT_LINK;
  if (OnGetDropEffect) {
    // The handler starts from the filtered effects, and its value is returned unchecked, even a
    // type that Dragtypes excludes.
    Fire(OnGetDropEffect, Shift, Point, allowed);
    return allowed;
  }
  const uint32_t other = allowed & ~kTypeBits;
  const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  // Ctrl+Shift asks for a link and Shift alone for a move. When that type is not allowed, or
  // neither key is held, the first allowed of copy, move and link wins; Alt plays no part. With no
  // type allowed, only the other bits are returned, possibly 0.
  if (ctrl && shift && (allowed & DROPEFFECT_LINK)) return other | DROPEFFECT_LINK;
  if (shift && !ctrl && (allowed & DROPEFFECT_MOVE)) return other | DROPEFFECT_MOVE;
  for (uint32_t e : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK})
    if (allowed & e) return other | e;
  return other;
}

void TDropTarget::ScrollStep(TObject*) {
  if (FControl == nullptr || !FControl->HandleAllocated()) return;
  const HWND wnd = FControl->Handle();
  const TPoint p = FLastPoint;
  // Each tick scrolls one line toward every edge the last point lies within ScrollMargin (15) of.
  // On a client area 150 high, y below 15 scrolls up and y above 135 scrolls down; a corner
  // scrolls both ways.
  if (p.Y < ScrollMargin) SendMessage(wnd, WM_VSCROLL, SB_LINEUP, 0);
  if (p.Y > FControl->ClientHeight() - ScrollMargin) SendMessage(wnd, WM_VSCROLL, SB_LINEDOWN, 0);
  if (p.X < ScrollMargin) SendMessage(wnd, WM_HSCROLL, SB_LINELEFT, 0);
  if (p.X > FControl->ClientWidth() - ScrollMargin) SendMessage(wnd, WM_HSCROLL, SB_LINERIGHT, 0);
}

// ---- TDropFileTarget ---------------------------------------------------------------------------

TDropFileTarget::TDropFileTarget(TComponent* AOwner) : TDropTarget(AOwner), FFiles(std::make_unique<TStringList>()) {}

bool TDropFileTarget::HasValidFormats() {
  const FORMATETC f = FileListFormat();
  // QueryGetData asks whether the list is offered without fetching it.
  return DataObject() != nullptr && DataObject()->QueryGetData(&f) == S_OK;
}

void TDropFileTarget::ClearData() {
  FFiles->Clear();
  FLeftOut = TDropLeftOut{};
}

// The names come from the list reader of the window system, which stays
// within the block and reads the list once; the medium is released whatever
// it held.
bool TDropFileTarget::GetData() {
  // Cleared first, so a failed read leaves nothing from an earlier one.
  ClearData();
  if (DataObject() == nullptr) return false;
  const FORMATETC f = FileListFormat();
  STGMEDIUM medium;
  if (DataObject()->GetData(&f, &medium) != S_OK) return false;
  bool tooMany = false;
  std::vector<String> names;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != 0) names = DragQueryFiles(medium.hGlobal, &tooMany);
  ReleaseStgMedium(&medium);
  // A list cut for too many names has nothing else to report; otherwise the source's own note, if
  // any, is read.
  FLeftOut = tooMany ? TDropLeftOut{TDropLeftOut::TooManyNames, String()} : LeftOutOf(DataObject());
  AddFiles(names);
  // A drop with no file but a left-out note still counts as read, so OnDrop can say why.
  return FFiles->Count() > 0 || FLeftOut.Any();
}

// A file is known by its folder's real path and its name (a link to the
// file itself stays a file of its own); a name that leaves no file name
// ("/.", "/..", a trailing "/") by its whole real path; a path that does
// not resolve by itself. The first item left out keeps its place among the
// files given.
void TDropFileTarget::AddFiles(const std::vector<String>& Names) {
  std::unordered_map<String, String> realFolders;
  std::unordered_set<String> seen;
  // FLeftOut.Before arrives as an index into Names and leaves as an index into FFiles. For
  // example, with names "/a.jpg", "//a.jpg", "/b.jpg" and Before 2, "//a.jpg" resolves to "/a.jpg"
  // and is dropped, so at i 2 FFiles holds one name and Before becomes 1.
  const size_t place = std::min<size_t>(FLeftOut.Before, Names.size());
  for (size_t i = 0; i < Names.size(); ++i) {
    if (i == place) FLeftOut.Before = uint32_t(FFiles->Count());
    String resolved = ResolvedName(Names[i], realFolders);
    if (seen.insert(resolved).second) FFiles->Add(resolved);
  }
  // A place at or past the end of Names, which includes any place in an empty list, goes after
  // every file kept.
  if (place == Names.size()) FLeftOut.Before = uint32_t(FFiles->Count());
}
