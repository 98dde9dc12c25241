// Size limits, the component's own window states and roll-up, and the
// entry points through which the form component reaches its frame, the
// frame objects and the MDI parts.
#include "platform/gui/gdi.h"
#include "platform/gui/win_paint.h"
#include "skin/engine/form/skinform.h"

// ---- Size limits ------------------------------------------------------------------------------------

int32_t TbsSkinForm::GetMinWidth() const {
  if (!FSkinActive) return FMinWidth > 0 ? FMinWidth : 120;
  const int32_t pictureWidth = FSkinData->MainPicture->Width();
  if (pictureWidth < FMinWidth && FWindowState != 1) return FMinWidth;
  if (FSkinData->FormInfo.FormMinWidth > 0) return FSkinData->FormInfo.FormMinWidth;
  return pictureWidth;
}

// The frame without its client part, or MinHeight when that is larger.
int32_t TbsSkinForm::GetMinHeight() const {
  const int32_t frame = FSkinActive ? FSkinData->MainPicture->Height() - FSkinData->FormInfo.ClientRect.Height()
                                    : PlainCaptionHeight() + 6;
  if (frame >= FMinHeight || FRolledUp || FWindowState == 1) return frame;
  return FMinHeight;
}

int32_t TbsSkinForm::GetMaxWidth() const {
  TMonitor* monitor = FOwnerForm->Monitor();
  const TRect area = MaximizeOnFullScreen ? monitor->BoundsRect() : monitor->WorkareaRect();
  return FMaxWidth != 0 && FMaxWidth < area.Width() ? FMaxWidth : area.Width();
}

int32_t TbsSkinForm::GetMaxHeight() const {
  TMonitor* monitor = FOwnerForm->Monitor();
  const TRect area = MaximizeOnFullScreen ? monitor->BoundsRect() : monitor->WorkareaRect();
  return FMaxHeight != 0 && FMaxHeight < area.Height() ? FMaxHeight : area.Height();
}

// ---- Window states and roll-up ----------------------------------------------------------------

// Rolled up, the form keeps only its frame; rolled down, its height (or the
// published client height) comes back. A maximised form rolled up is its
// caption, which the desktop would hold at the maximised size: it is told
// the form is maximised no longer, and maximised again once it rolls down.
void TbsSkinForm::SetRollUpState(bool Value) {
  if (!FBorderIcons.Contains(TbsBorderIcon::biRollUp) || FWindowState == 1) return;
  if (FRolledUp && FWindowState == 2 && !FMaxRolledUp) return;
  if (FWindowState == 2) FMaxRolledUp = Value;
  FRolledUp = Value;
  const bool tellDesktop = FWindowState == 2 && !IsMDIChild() && FOwnerForm->HandleAllocated();
  // The form's handlers of the new size, and the event, may free the
  // component.
  const TComponentRef<TbsSkinForm> self(this);
  FPlacingItself = true;
  auto placed = ScopeExit([&] {
    if (self) FPlacingItself = false;
  });
  if (Value) {
    if (tellDesktop) SetWindowShownMaximized(FOwnerForm->Handle(), false);
    FRollUpOldHeight = FOwnerForm->Height();
    FOwnerForm->SetHeight(GetMinHeight());
  } else if (FClientHeight != 0) {
    FOwnerForm->SetClientHeight(FClientHeight);
  } else {
    FOwnerForm->SetHeight(FRollUpOldHeight);
  }
  if (!self) return;
  if (!Value && tellDesktop && FWindowState == 2) SetWindowShownMaximized(FOwnerForm->Handle(), true);
  FireEvent(OnChangeRollUpState, this);
}
