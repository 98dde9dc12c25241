// The form's side of the frame objects: building the list, the states the
// border icons give, hover tracking, the mouse routing with capture, the
// morph and animation timers, the commands and the event forwarders.
#include "platform/gui/win_paint.h"
#include "platform/rtl/scopeguard.h"
#include "skin/engine/data/resstrdata.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/form/skinhint.h"
#include "skin/engine/menus/skinmainmenubar.h"

namespace {

std::unique_ptr<TbsActiveSkinObject> ObjectFor(TbsSkinForm* Form, TbsDataSkinObject* D) {
  if (dynamic_cast<TbsDataSkinMenuItem*>(D) != nullptr || dynamic_cast<TbsDataSkinMainMenuItem*>(D) != nullptr ||
      dynamic_cast<TbsDataSkinMainMenuBarButton*>(D) != nullptr)
    return nullptr;
  if (auto* d = dynamic_cast<TbsDataSkinStdButton*>(D)) return std::make_unique<TbsSkinStdButtonObject>(Form, d);
  if (auto* d = dynamic_cast<TbsDataSkinButton*>(D)) return std::make_unique<TbsSkinButtonObject>(Form, d);
  if (auto* d = dynamic_cast<TbsDataSkinCaption*>(D)) return std::make_unique<TbsSkinCaptionObject>(Form, d);
  if (auto* d = dynamic_cast<TbsDataSkinAnimate*>(D)) return std::make_unique<TbsSkinAnimateObject>(Form, d);
  if (dynamic_cast<TbsDataUserObject*>(D) != nullptr) return std::make_unique<TbsUserObject>(Form, D);
  return nullptr;
}

// The border icon a command needs; cmclose and cmdefault have none.
bool IconOf(TbsStdCommand Command, TbsBorderIcon& Icon) {
  switch (Command) {
    case TbsStdCommand::cmMaximize: Icon = TbsBorderIcon::biMaximize; return true;
    case TbsStdCommand::cmMinimize: Icon = TbsBorderIcon::biMinimize; return true;
    case TbsStdCommand::cmSysMenu: Icon = TbsBorderIcon::biSystemMenu; return true;
    case TbsStdCommand::cmRollUp: Icon = TbsBorderIcon::biRollUp; return true;
    case TbsStdCommand::cmMinimizeToTray: Icon = TbsBorderIcon::biMinimizeToTray; return true;
    default: return false;
  }
}

const char* HintNameOf(TbsStdCommand Command) {
  switch (Command) {
    case TbsStdCommand::cmClose: return "CLOSEBUTTON_HINT";
    case TbsStdCommand::cmMaximize: return "MAXBUTTON_HINT";
    case TbsStdCommand::cmMinimize: return "MINBUTTON_HINT";
    case TbsStdCommand::cmSysMenu: return "MENUBUTTON_HINT";
    case TbsStdCommand::cmRollUp: return "ROLLUPBUTTON_HINT";
    case TbsStdCommand::cmMinimizeToTray: return "TRAYBUTTON_HINT";
    default: return nullptr;
  }
}

// The command of a standard button or an animation object.
bool CommandOf(TbsActiveSkinObject* O, TbsStdCommand& Command) {
  if (auto* b = dynamic_cast<TbsSkinStdButtonObject*>(O)) {
    Command = b->FButtonCommand;
    return true;
  }
  if (auto* a = dynamic_cast<TbsSkinAnimateObject*>(O)) {
    Command = a->FButtonCommand;
    return true;
  }
  return false;
}

}  // namespace

bool TbsSkinForm::CreateSkinObjects() {
  FreeObjects();
  if (FSkinData == nullptr || FSkinData->Empty) return true;
  for (auto& d : FSkinData->SkinObjects)
    if (auto o = ObjectFor(this, d.get())) FObjects.push_back(std::move(o));
  return UpdateObjectStates();
}

void TbsSkinForm::CreateDefaultButtons() {
  FreeObjects();
  static const std::pair<TbsStdCommand, const char*> kButtons[] = {
      {TbsStdCommand::cmClose, "closebutton"},     {TbsStdCommand::cmMaximize, "maxbutton"},
      {TbsStdCommand::cmMinimize, "minbutton"},    {TbsStdCommand::cmRollUp, "rollupbutton"},
      {TbsStdCommand::cmSysMenu, "sysmenubutton"}, {TbsStdCommand::cmMinimizeToTray, "traybutton"}};
  for (const auto& [command, name] : kButtons) {
    auto b = std::make_unique<TbsSkinStdButtonObject>(this, nullptr);
    b->FButtonCommand = command;
    b->FSectionName = name;
    FObjects.push_back(std::move(b));
  }
  UpdateObjectStates();  // no custom object among them: no event
}

void TbsSkinForm::FreeObjects() {
  FObjects.clear();
  FActiveObject = FOldActiveObject = FCapturedObject = -1;
}

TbsActiveSkinObject* TbsSkinForm::Objects(int32_t Index) const {
  return Index >= 0 && Index < ObjectCount() ? FObjects[size_t(Index)].get() : nullptr;
}

// A custom object's handler may set another skin, whose objects are then
// made and set up already.
bool TbsSkinForm::UpdateObjectStates() {
  for (size_t i = 0; i < FObjects.size(); ++i) {
    TbsActiveSkinObject* const o = FObjects[i].get();
    TbsStdCommand command;
    if (!CommandOf(o, command)) continue;
    auto* anim = dynamic_cast<TbsSkinAnimateObject*>(o);
    if (HideCaptionButtons) {
      // An image that is part of the frame picture stays, inert.
      o->FEnabled = false;
      o->FVisible = !o->FInObjectPicture;
      continue;
    }
    if (anim != nullptr && !anim->FButtonStyle) continue;
    TbsBorderIcon icon;
    if (IconOf(command, icon)) {
      o->FEnabled = FBorderIcons.Contains(icon);
      o->FVisible = o->FEnabled || !o->FInObjectPicture;
    } else if (command == TbsStdCommand::cmDefault) {
      bool visible = false, stands = true;
      if (!o->Survives([&] { stands = FireEvent(OnActivateCustomObject, this, String(o->FSectionName), visible); }))
        return stands;
      o->FVisible = visible;
    }
  }
  UpdateObjectHints();
  return true;
}

void TbsSkinForm::UpdateObjectHints() {
  if (!UseDefaultObjectHint || FSkinData == nullptr) return;
  for (auto& o : FObjects) {
    TbsStdCommand command;
    if (!CommandOf(o.get(), command)) continue;
    if (const char* name = HintNameOf(command)) o->FHintText = SkinResStr(FSkinData->ResourceStrData(), name);
  }
}

// Animations return to their first frame, buttons to their normal image;
// the caption keeps its state.
void TbsSkinForm::ResetObjectStates() {
  for (auto& o : FObjects) {
    if (dynamic_cast<TbsSkinCaptionObject*>(o.get()) != nullptr) continue;
    o->FHot = o->FMouseOver = false;
    if (auto* a = dynamic_cast<TbsSkinAnimateObject*>(o.get()))
      a->FFrameIndex = 1;
    else
      o->FMorphPos = 0;
  }
  FActiveObject = FOldActiveObject = -1;
}

bool TbsSkinForm::IsFormActive() const {
  if (FLentFrame || IsMDIChild() || IsMDIFrame()) return FNCActive;
  return FOwnerForm->Active();
}

void TbsSkinForm::SetLentFrameActive(bool Value) {
  FLentFrame = true;
  FNCActive = Value;
  UpdateCaptionActive(false);
}

bool TbsSkinForm::DrawObject(TbsActiveSkinObject* Object) {
  if (!FOwnerForm->HandleAllocated() || FOwnerForm->BorderStyle() == TBorderStyle::bsNone || IsMaximizedMDIChild())
    return true;
  const HWND window = FOwnerForm->Handle();
  HDC dc = GetWindowDC(window);
  if (dc == nullptr) return true;
  // The caption's text lies on the frame picture: the frame is redrawn.
  if (FSkinActive && dynamic_cast<TbsSkinCaptionObject*>(Object) != nullptr) {
    ReleaseDC(window, dc);
    return PaintNCSkin(nullptr, false);
  }
  TCanvas canvas;
  canvas.SetHandle(dc);
  auto release = ScopeExit([&] {
    canvas.SetHandle(nullptr);
    ReleaseDC(window, dc);
  });
  if (!FSkinActive) LayoutDefaultButtons();
  return DrawOn(Object, &canvas, true);
}

// ---- Hover, capture and routing ----------------------------------------------------------------------

// Buttons lie above the caption, whose skin rectangle may run under them.
int32_t TbsSkinForm::ObjectAt(const TPoint& P) const {
  int32_t caption = -1;
  for (int32_t i = 0; i < ObjectCount(); ++i) {
    TbsActiveSkinObject* o = FObjects[size_t(i)].get();
    if (!o->FEnabled || !o->FVisible || !PtInRect(o->FBounds, P)) continue;
    if (dynamic_cast<TbsSkinCaptionObject*>(o) == nullptr) return i;
    if (caption == -1) caption = i;
  }
  return caption;
}

void TbsSkinForm::UpdateHotObject(int32_t X, int32_t Y, bool Track) {
  if (FObjects.empty() || !IsFormActive()) return;
  FOldActiveObject = FActiveObject;
  const int32_t found = ObjectAt(TPoint{X, Y});
  FActiveObject = Track ? found : -1;
  if (FCapturedObject != -1 && FActiveObject != FCapturedObject) FActiveObject = -1;
  if (FActiveObject >= ObjectCount()) FActiveObject = -1;
  if (FActiveObject == FOldActiveObject) return;
  if (TbsActiveSkinObject* old = Objects(FOldActiveObject); old != nullptr && old->FEnabled && old->FVisible) {
    if (!old->Survives([old] { old->MouseLeave(); })) return;
    if (ShowObjectHint && FSkinHint != nullptr && !old->FHintText.empty()) HideObjectHint();
  }
  if (TbsActiveSkinObject* hot = Objects(FActiveObject); hot != nullptr && hot->FEnabled && hot->FVisible) {
    if (!hot->Survives([hot] { hot->MouseEnter(); })) return;
    if (ShowObjectHint && !hot->FHintText.empty()) ShowObjectHintText(hot->FHintText);
  }
}

void TbsSkinForm::ObjectMouseDown(TMouseButton Button, int32_t X, int32_t Y) {
  TbsActiveSkinObject* o = Objects(FActiveObject);
  if (o == nullptr) return;
  if (dynamic_cast<TbsSkinCaptionObject*>(o) == nullptr) SetCapture(FOwnerForm->Handle());
  FCapturedObject = FActiveObject;
  o->MouseDown(X, Y, Button);
}

void TbsSkinForm::ObjectMouseUp(TMouseButton Button, int32_t X, int32_t Y) {
  TbsActiveSkinObject* o = Objects(FCapturedObject);
  if (o == nullptr) return;
  if (dynamic_cast<TbsSkinCaptionObject*>(o) == nullptr) ReleaseCapture();
  FCapturedObject = -1;
  o->MouseUp(X, Y, Button);
}

// An MDI child goes through its client origin, as WindowToScreen does.
TPoint TbsSkinForm::ScreenToWindow(LPARAM LParam) const {
  const TPoint screen{GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)};
  if (IsMDIChild()) {
    const TPoint origin =
        FSkinActive ? TPoint{FSizedClientRect.Left, FSizedClientRect.Top} : TPoint{3, PlainCaptionHeight() + 3};
    const TPoint p = FOwnerForm->ScreenToClient(screen);
    return TPoint{p.X + origin.X, p.Y + origin.Y};
  }
  TRect w{};
  GetWindowRect(FOwnerForm->Handle(), &w);
  return TPoint{screen.X - w.Left, screen.Y - w.Top};
}

// The press that started a move or size loop comes back once the loop is
// over: it only ends the loop. The rest goes to the object under the mouse.
void TbsSkinForm::NCMouseAfterOld(TMessage& Message) {
  if (!FSkinnable) return;
  if (Message.Msg == WM_LBUTTONUP || Message.Msg == WM_RBUTTONUP)
    return ObjectMouseUp(Message.Msg == WM_LBUTTONUP ? TMouseButton::mbLeft : TMouseButton::mbRight, -1, -1);
  if (Message.Msg == WM_NCLBUTTONDOWN && FInSizeMove) {
    FInSizeMove = false;
    return;
  }
  if (!FSkinActive && FObjects.empty()) return;
  const TPoint p = ScreenToWindow(Message.LParam);
  const bool onCaption = Message.WParam == HTCAPTION;
  switch (Message.Msg) {
    case WM_NCMOUSEMOVE: NCMouseMove(p); break;
    case WM_NCLBUTTONDOWN: NCButtonDown(p, TMouseButton::mbLeft, onCaption); break;
    case WM_NCLBUTTONUP: ObjectMouseUp(TMouseButton::mbLeft, p.X, p.Y); break;
    case WM_NCLBUTTONDBLCLK:
      if (!Survives([&] { NCLeftDoubleClick(p, onCaption); })) return;
      if (onCaption && FOwnerForm->BorderStyle() != TBorderStyle::bsNone) CaptionDoubleClick();
      break;
    case WM_NCRBUTTONDOWN: NCButtonDown(p, TMouseButton::mbRight, onCaption); break;
    case WM_NCRBUTTONUP: ObjectMouseUp(TMouseButton::mbRight, p.X, p.Y); break;
    case WM_NCRBUTTONDBLCLK: NCButtonDown(p, TMouseButton::mbRight, onCaption); break;
    default: break;
  }
}

void TbsSkinForm::NCMouseMove(const TPoint& P) {
  TbsActiveSkinObject* o = Objects(FCapturedObject != -1 ? FCapturedObject : FActiveObject);
  if (o != nullptr) o->MouseMove(P.X, P.Y);
}

// A right press on the caption opens the system menu at the cursor.
// The objects' events may free the component on the way.
void TbsSkinForm::NCButtonDown(const TPoint& P, TMouseButton Button, bool OnCaption) {
  if (!Survives([&] { UpdateHotObject(P.X, P.Y, true); }) || !Survives([&] { ObjectMouseDown(Button, P.X, P.Y); }))
    return;
  if (!OnCaption) return;
  FCapturedObject = -1;
  if (Button != TMouseButton::mbRight) return;
  const TRect r = WindowToScreen(TRect{P.X, P.Y, P.X, P.Y});
  PopupSysMenuAt(r.Left, r.Top);
}

// The caption's double click (maximise or roll up) belongs to the caption
// code; the system-menu button closes the form.
void TbsSkinForm::NCLeftDoubleClick(const TPoint& P, bool OnCaption) {
  if (!Survives([&] { UpdateHotObject(P.X, P.Y, true); }) ||
      !Survives([&] { ObjectMouseDown(TMouseButton::mbLeft, P.X, P.Y); }))
    return;
  TbsActiveSkinObject* o = Objects(FActiveObject);
  if (o != nullptr && !Survives([o] { o->DblClick(); })) return;
  if (OnCaption) FCapturedObject = -1;
}

// The repaints' events may free the component, or set another skin whose
// objects are all up.
bool TbsSkinForm::ObjectMenuClosed() {
  for (size_t i = 0; i < FObjects.size(); ++i)
    if (auto* b = dynamic_cast<TbsSkinButtonObject*>(FObjects[i].get());
        b != nullptr && b->FDown && b->FMenuItem != nullptr && !Survives([b] { b->SetDown(false); }))
      return false;
  for (auto& o : FObjects) {
    auto* a = dynamic_cast<TbsSkinAnimateObject*>(o.get());
    if (a == nullptr || !a->FMenuShown) continue;
    a->FHot = true;
    a->FForward = false;
    a->FFrameIndex = a->FFrameCount;
    a->FPressed = a->FMenuShown = false;
    FAnimateTimer->SetEnabled(true);
    return true;
  }
  return true;
}

// ---- Timers ------------------------------------------------------------------------------------------

void TbsSkinForm::MouseTrackTick(TObject*) {
  if (!IsFormActive() || !FOwnerForm->HandleAllocated()) return;
  if (FInSizeMove) return FMouseTimer->SetEnabled(false);
  TPoint p;
  GetCursorPos(&p);
  TRect w{};
  GetWindowRect(FOwnerForm->Handle(), &w);
  p = TPoint{p.X - w.Left, p.Y - w.Top};
  if (!PtInRect(FrameClientRect(), p))
    UpdateHotObject(p.X, p.Y, true);
  else if (FActiveObject != -1)
    UpdateHotObject(-1, -1, true);
}

// Each step repaints, and the paint events may free the component.
void TbsSkinForm::MorphTick(TObject*) {
  bool stepped = false;
  for (size_t i = 0; i < FObjects.size(); ++i) {
    TbsActiveSkinObject* o = FObjects[i].get();
    if (o->CanMorph() && o->MorphPending()) {
      if (!Survives([o] { o->MorphStep(); })) return;
      stepped = true;
    }
  }
  if (!stepped) FMorphTimer->SetEnabled(false);
}

void TbsSkinForm::AnimateTick(TObject*) {
  bool moved = false;
  for (size_t i = 0; i < FObjects.size(); ++i) {
    auto* a = dynamic_cast<TbsSkinAnimateObject*>(FObjects[i].get());
    if (a == nullptr || !a->FHot || (a->FPressed && !IsRectEmpty(a->FDownRect))) continue;
    if (!Survives([a] { a->AnimationStep(); })) return;
    moved = true;
  }
  for (size_t i = 0; i < FObjects.size(); ++i) {
    auto* c = dynamic_cast<TbsSkinCaptionObject*>(FObjects[i].get());
    bool stepped = false;
    if (c != nullptr && !Survives([&] { stepped = c->AnimationStep(); })) return;
    moved = moved || stepped;
  }
  if (!moved) FAnimateTimer->SetEnabled(false);
}

// ---- Commands, menus and events -------------------------------------------------------------------

void TbsSkinForm::ExecuteStdCommand(TbsStdCommand Command) {
  switch (Command) {
    case TbsStdCommand::cmClose: CloseByObject(); break;
    case TbsStdCommand::cmMaximize: SetWindowState(FWindowState == 2 ? 0 : 2); break;
    case TbsStdCommand::cmMinimize:
      if (AlwaysMinimizeToTray)
        MinimizeToTray();
      else
        SetWindowState(FWindowState == 1 ? 0 : 1);
      break;
    case TbsStdCommand::cmRollUp: SetRollUpState(!FRolledUp); break;
    case TbsStdCommand::cmMinimizeToTray: MinimizeToTray(); break;
    case TbsStdCommand::cmSysMenu:
    case TbsStdCommand::cmDefault: break;
  }
}

// Released after the dispatch that asked for it returns.
void TbsSkinForm::CloseByObject() { FOwnerForm->Close(); }

// The tray icon takes the form with the tray code; until then the form
// hides and tells its owner.

// An MDI child goes through its client origin, any other form adds its
// window origin.
TRect TbsSkinForm::WindowToScreen(const TRect& R) const {
  TRect r = R;
  if (IsMDIChild()) {
    const TPoint origin =
        FSkinActive ? TPoint{FSizedClientRect.Left, FSizedClientRect.Top} : TPoint{3, PlainCaptionHeight() + 3};
    const TPoint p = FOwnerForm->ClientToScreen(TPoint{r.Left - origin.X, r.Top - origin.Y});
    OffsetRect(r, p.X - r.Left, p.Y - r.Top);
  } else {
    TRect w{};
    if (FOwnerForm->HandleAllocated()) GetWindowRect(FOwnerForm->Handle(), &w);
    OffsetRect(r, w.Left, w.Top);
  }
  return r;
}

// An item of a skinned main menu opens in that menu's skin, as its menu bar
// shows it; any other in the form's menu skin.
void TbsSkinForm::PopupObjectMenu(TMenuItem* Item, const TRect& Bounds, bool Upwards) {
  const TRect r = WindowToScreen(Bounds);
  TMenu* menu = Item->GetParentMenu();
  if (auto* popup = dynamic_cast<TbsSkinPopupMenu*>(menu)) {
    popup->PopupFromRect(nullptr, r, Upwards);
    return;
  }
  TbsSkinData* skin = FMenusSkinData != nullptr ? FMenusSkinData : FSkinData;
  if (auto* main = dynamic_cast<TbsSkinMainMenu*>(menu); main != nullptr && main->SkinData() != nullptr)
    skin = main->SkinData();
  if (!SkinMenuOpened()) return;
  FSkinMenu->Popup(nullptr, skin, Upwards, Item, r, 0);
}

// The object goes with the component a handler frees: what the handler is
// given is copied first.
void TbsSkinForm::FireObjectPaint(TbsActiveSkinObject* O, TCanvas* Cnvs) {
  FireEvent(OnPaintEvent, this, String(O->FSectionName), Cnvs, TRect(O->FBounds));
}
void TbsSkinForm::FireObjectMouseDown(TbsActiveSkinObject* O, int32_t X, int32_t Y, TMouseButton B) {
  FireEvent(OnMouseDownEvent, this, String(O->FSectionName), X, Y, TRect(O->FBounds), B);
}
void TbsSkinForm::FireObjectMouseUp(TbsActiveSkinObject* O, int32_t X, int32_t Y, TMouseButton B) {
  FireEvent(OnMouseUpEvent, this, String(O->FSectionName), X, Y, TRect(O->FBounds), B);
}
void TbsSkinForm::FireObjectMouseMove(TbsActiveSkinObject* O, int32_t X, int32_t Y) {
  FireEvent(OnMouseMoveEvent, this, String(O->FSectionName), X, Y, TRect(O->FBounds));
}
void TbsSkinForm::FireObjectMouseEnter(TbsActiveSkinObject* O) {
  FireEvent(OnMouseEnterEvent, this, String(O->FSectionName));
}
void TbsSkinForm::FireObjectMouseLeave(TbsActiveSkinObject* O) {
  FireEvent(OnMouseLeaveEvent, this, String(O->FSectionName));
}

// ---- Object hints ---------------------------------------------------------------------------------

void TbsSkinForm::ShowObjectHintText(const String& Text) {
  if (auto* hint = dynamic_cast<TbsSkinHint*>(FSkinHint)) hint->ActivateHintText(Text);
}

void TbsSkinForm::HideObjectHint() {
  if (auto* hint = dynamic_cast<TbsSkinHint*>(FSkinHint)) hint->HideHint();
}
