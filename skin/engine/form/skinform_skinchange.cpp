// The skin-change cycle of a form: BEFORECHANGE empties the frame and lets
// the form's controls forget their descriptions, CHANGE re-reads the skin
// for the frame, the controls and the skin components, AFTERCHANGE tells the
// application. Every message is sent, never posted, so the three arrive in
// order within one load.
#include "platform/gui/win_paint.h"
#include "skin/engine/controlbase/plainpanes.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/form/skinform.h"

// A menu open across the change holds the old skin's pictures and
// descriptions: it closes before they are freed.
bool TbsSkinForm::WMSkinBeforeChange(TMessage& Message) {
  auto* skin = reinterpret_cast<TbsSkinData*>(Message.WParam);
  if (skin != FSkinData || FSkinData == nullptr) return true;
  if (FSkinMenu->IsOpen && !Survives([this] { FSkinMenu->CloseMenu(); })) return false;
  if (FMainMenuMode && !EndMainMenuMode()) return false;
  FSkinChanging = true;
  FSkinActive = false;
  StopTimers();
  FreeObjects();
  BeforeChangeControlsSkinData(skin, FOwnerForm);
  BeforeChangeComponents();
  return FireEvent(OnBeforeChangeSkinData, this);
}

bool TbsSkinForm::WMSkinChange(TMessage& Message) {
  auto* skin = reinterpret_cast<TbsSkinData*>(Message.WParam);
  FSkinChanging = false;
  if (skin == FSkinData && skin != nullptr && !ChangeSkinData()) return false;
  // A control's new size runs its OnResize, which may free the component.
  return Survives([&] { ChangeControlsSkinData(skin, FOwnerForm); }) && ChangeComponents();
}

bool TbsSkinForm::WMSkinAfterChange(TMessage& Message) {
  auto* skin = reinterpret_cast<TbsSkinData*>(Message.WParam);
  if (skin == FSkinData && skin != nullptr && IsMDIFrame() && !ResizeMaximizedChildren()) return false;
  return FireEvent(OnAfterChangeSkinData, this);
}

void TbsSkinForm::WMSkinnableChanged(TMessage& Message) {
  auto* skin = reinterpret_cast<TbsSkinData*>(Message.WParam);
  if (skin == FSkinData && skin != nullptr && !IsMDIChild()) SetSkinnable(skin->SkinnableForm());
}

void TbsSkinForm::StopTimers() {
  for (TTimer* t : {FMouseTimer, FMorphTimer, FAnimateTimer}) t->SetEnabled(false);
}

// ---- The walks ------------------------------------------------------------------------------------

void TbsSkinForm::BeforeChangeControlsSkinData(TbsSkinData* S, TControl* Control) {
  if (auto* c = dynamic_cast<TbsSkinControl*>(Control); c != nullptr && (S == nullptr || c->SkinData() == S))
    c->BeforeChangeSkinData();
  auto* w = dynamic_cast<TWinControl*>(Control);
  if (w == nullptr) return;
  for (int32_t i = 0; i < w->ControlCount(); ++i) BeforeChangeControlsSkinData(S, w->Controls(i));
}

// A control's handlers of its new size may free it, or its parent: the walk
// goes on only over what stands, a child that went leaving its place to the
// next.
void TbsSkinForm::ChangeControlsSkinData(TbsSkinData* S, TControl* Control) {
  const TComponentRef<TControl> control(Control);
  ChangeControlSkinData(S, Control);
  auto* w = dynamic_cast<TWinControl*>(control.Get());
  if (w == nullptr) return;
  for (int32_t i = 0; control && i < w->ControlCount(); ++i) {
    const TComponentRef<TControl> child(w->Controls(i));
    ChangeControlsSkinData(S, child.Get());
    if (!child) --i;
  }
}

// A frame goes through its skin component whatever skin it uses; every
// skin-aware control, and every plain pane that follows a skin's colours,
// only for its own skin. Other standard controls are left to their owners.
void TbsSkinForm::ChangeControlSkinData(TbsSkinData* S, TControl* Control) {
  if (dynamic_cast<TFrame*>(Control) != nullptr) {
    for (int32_t i = 0; i < Control->ComponentCount(); ++i)
      if (auto* f = dynamic_cast<TbsSkinFrame*>(Control->Components(i))) {
        f->ChangeSkinData();
        return;
      }
    return;
  }
  auto* aware = dynamic_cast<IbsSkinAware*>(Control);
  if (aware == nullptr) aware = PaneColorLinkOf(Control);
  if (aware != nullptr && (S == nullptr || aware->SkinData() == S)) aware->ChangeSkinData();
}

void TbsSkinForm::BeforeChangeComponents() {
  for (int32_t i = 0; i < FOwnerForm->ComponentCount(); ++i)
    if (auto* c = dynamic_cast<TbsSkinComponent*>(FOwnerForm->Components(i))) c->BeforeChangeSkinData();
}

bool TbsSkinForm::ChangeComponents() {
  for (int32_t i = 0; i < FOwnerForm->ComponentCount(); ++i)
    if (auto* c = dynamic_cast<TbsSkinComponent*>(FOwnerForm->Components(i));
        c != nullptr && !Survives([c] { c->ChangeSkinData(); }))
      return false;
  return true;
}

// ---- Re-reading the skin -----------------------------------------------------------------------------

bool TbsSkinForm::ChangeSkinData() {
  FActiveObject = FOldActiveObject = FCapturedObject = -1;
  FSkinActive = FSkinData != nullptr && !FSkinData->Empty;
  if (FSkinActive && FSkinnable) {
    if (!CreateSkinObjects() || !UpdateObjectStates()) return false;
  } else {
    FreeObjects();
    FFrameWidth = FOwnerForm->Width();
    FFrameHeight = FOwnerForm->Height();
    SetSkinRegion();
  }
  if (!FitMaximizedFormToSkin() || !UpdateCaptionActive(!IsMaximizedMDIChild())) return false;
  FMouseTimer->SetEnabled(true);
  if (!FireEvent(OnChangeSkinData, this)) return false;
  // A maximised form keeps the size of its screen: a client size would end
  // the state.
  if (FRolledUp || (FWindowState == 2 && !IsMDIChild())) return true;
  if (FClientWidth > 0 && !Survives([this] { FOwnerForm->SetClientWidth(FClientWidth); })) return false;
  return FClientHeight <= 0 || Survives([this] { FOwnerForm->SetClientHeight(FClientHeight); });
}

// The fit's sizes of a maximised form are the skin's own, not a user's
// that would end the state and forget the place a restore goes back to.
bool TbsSkinForm::FitMaximizedFormToSkin() {
  if (FWindowState != 2 || IsMDIChild()) return FitFormToSkin();
  const TComponentRef<TbsSkinForm> self(this);
  FPlacingItself = true;
  auto placed = ScopeExit([&] {
    if (self) FPlacingItself = false;
  });
  return FitFormToSkin();
}

// The form's border icons (a change makes its window anew), its size and
// its frame for the skin, and an MDI frame's children.
bool TbsSkinForm::FitFormToSkin() {
  TCustomForm* const form = FOwnerForm;
  const bool stands = !FSkinnable
                          ? UpdateFormBorderIcons()
                          : form->BorderIcons().Empty() || Survives([form] { form->SetBorderIcons(TBorderIcons{}); });
  if (!stands || !FitMinimumSize()) return false;
  FFrameWidth = form->Width();
  FFrameHeight = form->Height();
  if (FSkinActive && !UpdateSkinFrame(true)) return false;
  if (!IsMDIFrame()) {
    if (form->HandleAllocated()) form->Invalidate();
    return true;
  }
  if (form->ClientHandle() != nullptr) RedrawWindow(form->ClientHandle(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE);
  return ResizeMaximizedChildren();
}

// The native caption buttons of an unskinned frame follow the component's.
bool TbsSkinForm::UpdateFormBorderIcons() {
  TBorderIcons icons;
  if (!HideCaptionButtons) icons.Include(TBorderIcon::biSystemMenu);
  if (FBorderIcons.Contains(TbsBorderIcon::biMinimize)) icons.Include(TBorderIcon::biMinimize);
  if (FBorderIcons.Contains(TbsBorderIcon::biMaximize)) icons.Include(TBorderIcon::biMaximize);
  TCustomForm* const form = FOwnerForm;
  return form->BorderIcons() == icons || Survives([form, icons] { form->SetBorderIcons(icons); });
}

bool TbsSkinForm::FitMinimumSize() {
  TCustomForm* const form = FOwnerForm;
  const int32_t minW = GetMinWidth(), minH = GetMinHeight();
  const int32_t w = form->Width(), h = form->Height();
  const bool narrow = w < minW, low = h < minH;
  bool stands = true;
  if (narrow && low)
    stands = Survives([&] { form->SetBounds(form->Left(), form->Top(), minW, minH); });
  else if (low)
    stands = Survives([&] { form->SetHeight(minH); });
  else if (narrow)
    stands = Survives([&] { form->SetWidth(minW); });
  else
    stands = NudgeWidth();
  // A rolled-up or component-minimised form is exactly as high as its
  // frame; a minimised one also exactly as wide.
  if (!stands || ((FRolledUp || FWindowState == 1) && !Survives([&] { form->SetHeight(GetMinHeight()); })))
    return false;
  return FWindowState != 1 || Survives([&] { form->SetWidth(GetMinWidth()); });
}

// Width down and up again (or up and down near the minimum): the window
// recomputes its frame and keeps its size, also when the form's OnResize
// freed the component on the way.
bool TbsSkinForm::NudgeWidth() {
  TCustomForm* const form = FOwnerForm;
  const int32_t w = form->Width();
  const int32_t step = w - 1 < GetMinWidth() ? 1 : -1;
  return Survives([form, w, step] {
    form->SetWidth(w + step);
    form->SetWidth(w);
  });
}

// A maximised form stays maximised across the switch, in the other mode.
// Hidden for the switch, the form shows again also when a handler on the
// way (its OnHide, OnResize, the component's OnRestore) freed the
// component.
void TbsSkinForm::SetSkinnable(bool Value) {
  if (Value == FSkinnable || Designing()) return;
  if (IsMDIFrame() && FOwnerForm->MDIChildCount() > 0) return;
  TCustomForm* const form = FOwnerForm;
  const bool visible = form->Visible();
  bool keepMaximized = false;
  // A handler on the way may have freed the form itself too.
  const TComponentRef<TCustomForm> formRef(form);
  auto showAgain = [&] {
    if (keepMaximized && visible && formRef) form->Show();
  };
  if (FWindowState == 2 && FSkinnable) {
    keepMaximized = true;
    if (!Survives([form] { form->Hide(); }) || !Survives([this] { SetWindowState(0); })) return showAgain();
  } else if (form->WindowState() == TWindowState::wsMaximized && !FSkinnable) {
    keepMaximized = true;
    const bool stands = Survives([form] {
      form->SetWindowState(TWindowState::wsNormal);
      form->Hide();
    });
    if (!stands) return showAgain();
  }
  FSkinnable = Value;
  if (!ChangeSkinData()) return showAgain();
  if (!Survives([&] { ChangeControlsSkinData(nullptr, form); }) || !Survives([this] { FrameChanged(); }))
    return showAgain();
  if (keepMaximized) {
    const bool skinnable = FSkinnable;
    if (!Survives([&] { skinnable ? SetWindowState(2) : form->SetWindowState(TWindowState::wsMaximized); }))
      return showAgain();
    if (visible && !Survives([form] { form->Show(); })) return;
  }
  HookMDIClient();
}
