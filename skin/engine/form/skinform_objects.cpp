// The frame objects: construction from their descriptions, drawing,
// morphing, the mouse and the caption commands.
#include "skin/engine/data/skindraw.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/data/effectbmp.h"

namespace {

// Returns null for a missing skin or for an index outside ActivePictures, so an index of -1 or one
// past the end leaves the object without a picture of its own. The returned pointer is borrowed:
// the element of ActivePictures keeps ownership.
TBitmap* ActivePicture(TbsSkinData* Skin, int32_t Index) {
  if (Skin == nullptr || Index < 0 || Index >= int32_t(Skin->ActivePictures.size())) return nullptr;
  return Skin->ActivePictures[size_t(Index)].get();
}

// Copies the Src part of Picture into a new 24-bit bitmap of Src's size, so the effect bitmap
// starts at 0,0 whatever Src's offset. For example, Src {40, 10, 60, 28} gives a 20 by 18 copy.
// Picture must not be null.
std::unique_ptr<TbsEffectBmp> EffectOf(TBitmap* Picture, const TRect& Src) {
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(Src.Width(), Src.Height());
  b.Canvas()->CopyRect(TRect{0, 0, Src.Width(), Src.Height()}, Picture->Canvas(), Src);
  return TbsEffectBmp::CreateFromHandle(b.Handle());
}

}  // namespace

// ---- TbsActiveSkinObject ------------------------------------------------------------------------

TbsActiveSkinObject::TbsActiveSkinObject(TbsSkinForm* AForm, const TbsDataSkinObject* AData)
    : FSkinForm(AForm), FSkinRef(AForm->SkinData()) {
  // With no description, the object keeps its default rects and only the form and skin references
  // set above.
  if (AData == nullptr) return;
  FSectionName = AData->SectionName;
  FHintText = AData->Hint;
  FInObjectPicture = AData->SkinRectInAPicture;
  FNormalRect = AData->SkinRect;
  FHoverRect = AData->ActiveSkinRect;
  FInactiveRect = AData->InActiveSkinRect;
  FUseMorph = AData->Morphing;
  FMorphStyle = AData->MorphKind;
  FObjectPicture = ActivePicture(FSkinRef, AData->ActivePictureIndex);
  // Without an object picture there is nothing to take a hover image from, so the hover rect is
  // emptied. That turns morphing off on the next line and makes MouseEnter and MouseLeave skip
  // StartMorph.
  if (FObjectPicture == nullptr) FHoverRect = TRect{0, 0, 0, 0};
  if (IsRectEmpty(FHoverRect)) FUseMorph = false;
  // The object starts where its normal image sits in the skin picture. The form's ArrangeObjects
  // later moves FBounds to fit the current frame size.
  FBounds = FNormalRect;
  if (FSkinRef != nullptr) FSourcePicture = FSkinRef->MainPicture.get();
}

bool TbsActiveSkinObject::FormActive() const { return FSkinForm->IsFormActive(); }

bool TbsActiveSkinObject::Redraw() { return FSkinForm->DrawObject(this); }

// Reads the form's current skin data rather than FSkinRef, so an emptied skin or disabled effects
// stop morphing without rebuilding the object.
bool TbsActiveSkinObject::CanMorph() const {
  TbsSkinData* skin = FSkinForm->SkinData();
  return FUseMorph && skin != nullptr && !skin->Empty && skin->EnableSkinEffects();
}

// Without morphing, the change shows at once through Redraw and its result is passed up. With
// morphing, the form's morph timer is started and MorphStep advances the blend later. Callers stop
// their handler on a false result.
bool TbsActiveSkinObject::StartMorph() {
  if (!CanMorph()) return Redraw();
  FSkinForm->MorphTimer()->SetEnabled(true);
  return true;
}

// Clamps to the range 0 to 1. For example, 0.9 + 0.2 = 1.1 is held at 1.
void TbsActiveSkinObject::SetMorphPos(double Value) { FMorphPos = Value < 0 ? 0 : Value > 1 ? 1 : Value; }

// Moves 0.2 toward 1 while hot and toward 0 otherwise, so a full fade takes five steps. A change
// of direction mid-fade reverses from the current position instead of restarting.
void TbsActiveSkinObject::MorphStep() {
  SetMorphPos(FHot ? FMorphPos + 0.2 : FMorphPos - 0.2);
  // Five steps of 0.2 must land on 0 or 1 exactly.
  if (FMorphPos > 0.99) FMorphPos = 1;
  if (FMorphPos < 0.01) FMorphPos = 0;
  // Each step redraws the blend at the new position; the result of Redraw is not used here.
  Redraw();
}

// True while the position has not reached the end that FHot points to, for example hot at 0.6 or
// cold at 0.2.
bool TbsActiveSkinObject::MorphPending() { return (FHot && FMorphPos < 1) || (!FHot && FMorphPos > 0); }

// Draws Src unscaled at the object's top-left corner, so only Src's size matters, not FBounds'. A
// null picture or an empty Src draws nothing.
void TbsActiveSkinObject::DrawImage(TCanvas* Cnvs, TBitmap* Picture, const TRect& Src) {
  if (Picture == nullptr || IsRectEmpty(Src)) return;
  Cnvs->CopyRect(TRect{FBounds.Left, FBounds.Top, FBounds.Left + Src.Width(), FBounds.Top + Src.Height()},
                 Picture->Canvas(), Src);
}

// Both images are cut to N's size: the hover image starts at H's top-left but takes N's width and
// height, so a larger H is clipped. The normal effect bitmap is the one drawn at FBounds after
// MorphByKind has run at FMorphPos.
void TbsActiveSkinObject::DrawMorphed(TCanvas* Cnvs, TBitmap* Normal, const TRect& N, const TRect& H) {
  if (Normal == nullptr || FObjectPicture == nullptr || IsRectEmpty(N)) return;
  auto normal = EffectOf(Normal, N);
  auto hover = EffectOf(FObjectPicture, TRect{H.Left, H.Top, H.Left + N.Width(), H.Top + N.Height()});
  MorphByKind(normal.get(), hover.get(), FMorphPos, FMorphStyle);
  normal->Draw(Cnvs->Handle(), FBounds.Left, FBounds.Top);
}

// The first matching case wins. An enabled object on an inactive form shows its inactive image; a
// morph under way shows the blend; a cold object, or one with no hover image, shows the normal
// image; anything else shows the hover image.
void TbsActiveSkinObject::DrawStates(TCanvas* Cnvs, bool UpdateAll, const TRect& Normal, const TRect& Hover,
                                     const TRect& Inactive) {
  if (!FormActive() && FEnabled && !IsRectEmpty(Inactive) && FObjectPicture != nullptr) {
    DrawImage(Cnvs, FObjectPicture, Inactive);
  } else if (CanMorph() && MorphUnderWay() && !IsRectEmpty(Hover)) {
    DrawMorphed(Cnvs, NormalPicture(), Normal, Hover);
  } else if (!FHot || IsRectEmpty(Hover)) {
    // A normal image that is part of the frame picture is already there.
    if (FInObjectPicture || UpdateAll) DrawImage(Cnvs, NormalPicture(), Normal);
  } else {
    DrawImage(Cnvs, FObjectPicture, Hover);
  }
}

void TbsActiveSkinObject::Draw(TCanvas* Cnvs, bool UpdateAll) {
  // Passes the object's own rect set; button subclasses fall back to this after checking their own
  // states.
  DrawStates(Cnvs, UpdateAll, FNormalRect, FHoverRect, FInactiveRect);
}

void TbsActiveSkinObject::MouseDown(int32_t X, int32_t Y, TMouseButton Button) {
  FSkinForm->FireObjectMouseDown(this, X, Y, Button);
}

void TbsActiveSkinObject::MouseUp(int32_t X, int32_t Y, TMouseButton Button) {
  // The form's up event fires only while the pointer is still over the object, so a release after
  // dragging out raises none.
  if (FMouseOver) FSkinForm->FireObjectMouseUp(this, X, Y, Button);
}

void TbsActiveSkinObject::MouseMove(int32_t X, int32_t Y) { FSkinForm->FireObjectMouseMove(this, X, Y); }

void TbsActiveSkinObject::MouseEnter() {
  // FHot is set before StartMorph so that MorphStep heads toward 1. A false result ends the
  // handler before the enter event; with no hover image only the event fires.
  FMouseOver = FHot = true;
  if (!IsRectEmpty(FHoverRect) && !StartMorph()) return;
  FSkinForm->FireObjectMouseEnter(this);
}

void TbsActiveSkinObject::MouseLeave() {
  // Mirrors MouseEnter, with the morph heading back toward 0.
  FMouseOver = FHot = false;
  if (!IsRectEmpty(FHoverRect) && !StartMorph()) return;
  FSkinForm->FireObjectMouseLeave(this);
}

// ---- TbsUserObject --------------------------------------------------------------------------------

void TbsUserObject::Draw(TCanvas* Cnvs, bool) { FSkinForm->FireObjectPaint(this, Cnvs); }

// ---- TbsSkinButtonObject ------------------------------------------------------------------------

TbsSkinButtonObject::TbsSkinButtonObject(TbsSkinForm* AForm, const TbsDataSkinButton* AData)
    : TbsActiveSkinObject(AForm, AData) {
  // With no description, the disabled and down rects keep their defaults; the base constructor has
  // already handled the rest.
  if (AData == nullptr) return;
  FDisabledRect = AData->DisableSkinRect;
  FDownRect = AData->DownRect;
}

bool TbsSkinButtonObject::MorphPending() {
  // A down button that owns a menu reports no pending morph, so its image stays put while the menu
  // is open.
  return TbsActiveSkinObject::MorphPending() && !(FMenuItem != nullptr && FDown);
}

void TbsSkinButtonObject::Draw(TCanvas* Cnvs, bool UpdateAll) {
  // Precedence runs disabled image first, then the pressed image (only while the pointer is over),
  // then the base states. Each of the first two needs the object picture.
  if (!FEnabled && !IsRectEmpty(FDisabledRect) && FObjectPicture != nullptr)
    DrawImage(Cnvs, FObjectPicture, FDisabledRect);
  else if (FDown && FMouseOver && !IsRectEmpty(FDownRect) && FObjectPicture != nullptr)
    DrawImage(Cnvs, FObjectPicture, FDownRect);
  else
    TbsActiveSkinObject::Draw(Cnvs, UpdateAll);
}

bool TbsSkinButtonObject::SetDown(bool Value) {
  FDown = Value;
  // When pressing under morphing while hot, the position jumps to 1 so no fade runs under the
  // pressed image. On a press, only the redraw result counts. On a release with morphing, the fade
  // back is also started, and the result is false if either step fails.
  if (CanMorph() && FHot) FMorphPos = 1;
  if (!Redraw()) return false;
  return !(CanMorph() && !FDown) || StartMorph();
}

void TbsSkinButtonObject::MouseDown(int32_t X, int32_t Y, TMouseButton Button) {
  if (!FEnabled) return;
  if (Button == TMouseButton::mbLeft && !FDown) {
    // A left press on an up button sets it down, then opens its menu inside Survives. A false
    // result from either ends the handler before the form's mouse-down event; presses on an
    // already-down button only fire the event.
    if (!SetDown(true) || !Survives([this] { ShowMenu(); })) return;
  }
  TbsActiveSkinObject::MouseDown(X, Y, Button);
}

void TbsSkinButtonObject::MouseUp(int32_t X, int32_t Y, TMouseButton Button) {
  if (!FEnabled) return;
  // Buttons with a menu item stay down on a left release. Others come up first, and a failed
  // SetDown skips the form's up event.
  if (Button == TMouseButton::mbLeft && FDown && FMenuItem == nullptr && !SetDown(false)) return;
  TbsActiveSkinObject::MouseUp(X, Y, Button);
}

void TbsSkinButtonObject::MouseEnter() {
  FMouseOver = FHot = true;
  // Re-entering a down button that has a pressed image shows that image again. The morph position
  // is set to 1 so that, after release, the fade back starts from full hover. Otherwise the hover
  // morph starts as in the base class.
  if (FDown && !IsRectEmpty(FDownRect)) {
    if (CanMorph()) FMorphPos = 1;
    if (!Redraw()) return;
  } else if (!IsRectEmpty(FHoverRect) && !StartMorph()) {
    return;
  }
  FSkinForm->FireObjectMouseEnter(this);
}

void TbsSkinButtonObject::MouseLeave() {
  FMouseOver = FHot = false;
  // A down button showing its menu keeps its look and only fires the leave event. Any other button
  // redraws and starts the fade back, and stops if either returns false.
  if (!(FDown && FMenuItem != nullptr) && (!Redraw() || !StartMorph())) return;
  FSkinForm->FireObjectMouseLeave(this);
}

void TbsSkinButtonObject::ShowMenu() {
  // Does nothing without items, so callers need no check of their own. The popup is placed from
  // FBounds and FMenuUpwards.
  if (FMenuItem == nullptr || FMenuItem->Count() == 0) return;
  FSkinForm->PopupObjectMenu(FMenuItem, FBounds, FMenuUpwards);
}

// ---- TbsSkinStdButtonObject -------------------------------------------------------------------

TbsSkinStdButtonObject::TbsSkinStdButtonObject(TbsSkinForm* AForm, const TbsDataSkinStdButton* AData)
    : TbsSkinButtonObject(AForm, AData) {
  if (AData == nullptr) {
    // With no description, the button has no skin image and draws through DrawDefaultButton.
    // FInObjectPicture true keeps it eligible for the form's strip layout, and all its rects
    // become 1 by 1.
    FSkinSupport = false;
    FInObjectPicture = true;
    FNormalRect = FHoverRect = FInactiveRect = FBounds = TRect{0, 0, 1, 1};
    FDisabledRect = FDownRect = TRect{0, 0, 1, 1};
    return;
  }
  FButtonCommand = AData->Command;
  FRestoreNormalRect = AData->RestoreRect;
  FRestoreHoverRect = AData->RestoreActiveRect;
  FRestoreInactiveRect = AData->RestoreInActiveRect;
  FRestoreDownRect = AData->RestoreDownRect;
}

bool TbsSkinStdButtonObject::IconButton() const {
  // The system-menu button counts as the icon button only while the form shows its icon.
  return FButtonCommand == TbsStdCommand::cmSysMenu && FSkinForm->ShowIcon();
}

bool TbsSkinStdButtonObject::MorphPending() {
  // An icon drawn as part of the frame never morphs.
  if (IconButton() && FInObjectPicture) return false;
  return TbsSkinButtonObject::MorphPending();
}

bool TbsSkinStdButtonObject::RestoreState() const {
  // Chooses the restore image set: for maximize when WindowState() is 2, for minimize when it is
  // 1, and for roll-up while the form is rolled up.
  switch (FButtonCommand) {
    case TbsStdCommand::cmMaximize: return FSkinForm->WindowState() == 2;
    case TbsStdCommand::cmMinimize: return FSkinForm->WindowState() == 1;
    case TbsStdCommand::cmRollUp: return FSkinForm->RolledUp();
    default: return false;
  }
}

void TbsSkinStdButtonObject::Draw(TCanvas* Cnvs, bool UpdateAll) {
  // A button built without a description always takes the plain look.
  if (!FSkinSupport) return DrawDefaultButton(Cnvs);
  if (IconButton() && FInObjectPicture) {
    FSkinForm->DrawSmallIcon(Cnvs, FBounds.Left, FBounds.Top);
    // Resetting the position keeps the icon button from leaving a half-done blend if it later
    // draws as a normal button.
    FMorphPos = 0;
    return;
  }
  // The restore set replaces the normal one only when a restore normal image exists. Inside it,
  // the order is inactive frame (by NCActive, not FormActive), pressed under the pointer, morph
  // under way, then hover or normal.
  if (FEnabled && RestoreState() && !IsRectEmpty(FRestoreNormalRect) && FObjectPicture != nullptr) {
    if (!FSkinForm->NCActive() && !IsRectEmpty(FRestoreInactiveRect))
      DrawImage(Cnvs, FObjectPicture, FRestoreInactiveRect);
    else if (FDown && FMouseOver && !IsRectEmpty(FRestoreDownRect))
      DrawImage(Cnvs, FObjectPicture, FRestoreDownRect);
    else if (CanMorph() && MorphUnderWay() && !IsRectEmpty(FRestoreHoverRect))
      DrawMorphed(Cnvs, FObjectPicture, FRestoreNormalRect, FRestoreHoverRect);
    else
      DrawImage(Cnvs, FObjectPicture, FHot && !IsRectEmpty(FRestoreHoverRect) ? FRestoreHoverRect : FRestoreNormalRect);
    return;
  }
  TbsSkinButtonObject::Draw(Cnvs, UpdateAll);
}

void TbsSkinStdButtonObject::DrawDefaultButton(TCanvas* Cnvs) {
  if (IconButton()) return FSkinForm->DrawSmallIcon(Cnvs, FBounds.Left, FBounds.Top);
  const int32_t w = FBounds.Width(), h = FBounds.Height();
  // An empty bound draws nothing.
  if (w <= 0 || h <= 0) return;
  TBitmap b;
  b.SetSize(w, h);
  TCanvas* c = b.Canvas();
  // The hot look needs the button to be enabled; pressed counts only while the pointer is over the
  // button.
  const bool hot = FMouseOver && FEnabled, pressed = FDown && FMouseOver;
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(TRect{0, 0, w, h});
  if (hot) {
    c->Brush()->SetColor(pressed ? TColor(0xB59385) : TColor(0xD2BDB6));
    c->FillRect(TRect{0, 0, w, h});
    c->Brush()->SetColor(clNavy);
    c->FrameRect(TRect{0, 0, w, h});
  }
  // The glyph origin sits 5 pixels left of and 4 above the centre, and moves one pixel down-right
  // when pressed. For a 17 by 17 button this gives x 3, y 4, or 4, 5 when pressed.
  const int32_t x = w / 2 - 5 + (pressed ? 1 : 0), y = h / 2 - 4 + (pressed ? 1 : 0);
  const TColor color = FEnabled ? clBtnText : clBtnShadow;
  switch (FButtonCommand) {
    case TbsStdCommand::cmClose: DrawCloseGlyph(c, x, y, color); break;
    case TbsStdCommand::cmMaximize: (RestoreState() ? DrawRestoreGlyph : DrawMaximizeGlyph)(c, x, y, color); break;
    case TbsStdCommand::cmMinimize: (RestoreState() ? DrawRestoreGlyph : DrawMinimizeGlyph)(c, x, y, color); break;
    case TbsStdCommand::cmSysMenu: DrawSysMenuGlyph(c, x, y, color); break;
    case TbsStdCommand::cmRollUp: (RestoreState() ? DrawRollDownGlyph : DrawRollUpGlyph)(c, x, y, color); break;
    case TbsStdCommand::cmMinimizeToTray: DrawTrayGlyph(c, x, y, color); break;
    case TbsStdCommand::cmDefault: break;
  }
  Cnvs->Draw(FBounds.Left, FBounds.Top, &b);
}

void TbsSkinStdButtonObject::DblClick() {
  // A double click on the system button closes the form through the form's own path.
  if (FButtonCommand == TbsStdCommand::cmSysMenu) FSkinForm->CloseByObject();
}

void TbsSkinStdButtonObject::MouseDown(int32_t, int32_t, TMouseButton Button) {
  // Only a left press on an enabled up button acts, and this override fires no form mouse-down
  // event.
  if (!FEnabled || Button != TMouseButton::mbLeft || FDown) return;
  if (!SetDown(true) || FButtonCommand != TbsStdCommand::cmSysMenu) return;
  // An empty system menu opens nothing, and the button comes up on release.
  TMenuItem* items = FSkinForm->GetSysMenuItems();
  FMenuItem = items != nullptr && items->Count() > 0 ? items : nullptr;
  ShowMenu();
}

// The close button releases first so that a release outside it (no longer
// hot) does not close the form. The command and the release's event may
// free the component or set another skin: the object goes either way.
void TbsSkinStdButtonObject::MouseUp(int32_t X, int32_t Y, TMouseButton Button) {
  if (FButtonCommand == TbsStdCommand::cmClose) {
    if (!Survives([&] { TbsSkinButtonObject::MouseUp(X, Y, Button); })) return;
    if (FHot && Button == TMouseButton::mbLeft) ExecuteCommand();
    return;
  }
  // Commands other than close run before the release, while the button is still down and hot. If
  // the command frees the object, the release is skipped.
  if (FHot && FDown && Button == TMouseButton::mbLeft && !Survives([this] { ExecuteCommand(); })) return;
  TbsSkinButtonObject::MouseUp(X, Y, Button);
}

void TbsSkinStdButtonObject::ExecuteCommand() { FSkinForm->ExecuteStdCommand(FButtonCommand); }

// ---- TbsSkinAnimateObject ------------------------------------------------------------------------

TbsSkinAnimateObject::TbsSkinAnimateObject(TbsSkinForm* AForm, const TbsDataSkinAnimate* AData)
    : TbsActiveSkinObject(AForm, AData) {
  // Animated objects never morph; they step frames through the form's animate timer instead.
  FUseMorph = false;
  if (AData == nullptr) return;
  // The interval is floored at 25, the amount AnimationStep adds per call. The frame count is
  // floored at 1, so FrameRect always has a frame to cut.
  FInterval = AData->TimerInterval < 25 ? 25 : AData->TimerInterval;
  FFrameCount = AData->CountFrames < 1 ? 1 : AData->CountFrames;
  FCycle = AData->Cycle;
  FButtonStyle = AData->ButtonStyle;
  FButtonCommand = AData->Command;
  FDownRect = AData->DownSkinRect;
  FRestoreNormalRect = AData->RestoreRect;
  FRestoreHoverRect = AData->RestoreActiveRect;
  FRestoreInactiveRect = AData->RestoreInActiveRect;
  FRestoreDownRect = AData->RestoreDownRect;
  // The frame strip is read from the object picture even when the
  // description names no hover image of its own.
  FHoverRect = AData->ActiveSkinRect;
}

// Same rule as the standard button's RestoreState.
bool TbsSkinAnimateObject::RestoreState() const {
  switch (FButtonCommand) {
    case TbsStdCommand::cmMaximize: return FSkinForm->WindowState() == 2;
    case TbsStdCommand::cmMinimize: return FSkinForm->WindowState() == 1;
    case TbsStdCommand::cmRollUp: return FSkinForm->RolledUp();
    default: return false;
  }
}

TRect TbsSkinAnimateObject::FrameRect(int32_t Index) const {
  // Frames lie side by side in the strip, numbered from 1, each with the normal image's width and
  // height. With a 20-wide normal image and a strip starting at 100, frame 3 covers x 140 to 160.
  // The restore strip and restore size apply only when those rects exist.
  const bool restore = RestoreState() && !IsRectEmpty(FRestoreHoverRect);
  const TRect strip = restore ? FRestoreHoverRect : FHoverRect;
  const TRect normal = restore && !IsRectEmpty(FRestoreNormalRect) ? FRestoreNormalRect : FNormalRect;
  const int32_t w = normal.Width();
  return TRect{strip.Left + (Index - 1) * w, strip.Top, strip.Left + Index * w, strip.Top + normal.Height()};
}

void TbsSkinAnimateObject::Draw(TCanvas* Cnvs, bool) {
  if (FObjectPicture == nullptr) return;
  const bool restore = RestoreState();
  const TRect down = restore && !IsRectEmpty(FRestoreDownRect) ? FRestoreDownRect : FDownRect;
  const TRect inactive = restore && !IsRectEmpty(FRestoreInactiveRect) ? FRestoreInactiveRect : FInactiveRect;
  // Precedence: an open menu shows the down image or, failing that, the last frame. Then an
  // inactive form shows the inactive image, then a press under the pointer shows the down image,
  // and otherwise the current frame is shown.
  if (FMenuShown)
    DrawImage(Cnvs, FObjectPicture, IsRectEmpty(down) ? FrameRect(FFrameCount) : down);
  else if (!FormActive() && !IsRectEmpty(inactive))
    DrawImage(Cnvs, FObjectPicture, inactive);
  else if (FPressed && FMouseOver && !IsRectEmpty(down))
    DrawImage(Cnvs, FObjectPicture, down);
  else
    DrawImage(Cnvs, FObjectPicture, FrameRect(FFrameIndex));
}

void TbsSkinAnimateObject::DblClick() {
  if (FButtonCommand == TbsStdCommand::cmSysMenu) FSkinForm->CloseByObject();
}

void TbsSkinAnimateObject::MouseEnter() {
  // FMouseOver is updated even while the menu is open, but nothing else changes then. In button
  // style the frames run forward on the timer, unless the button is pressed with a down image, in
  // which case it just redraws.
  FMouseOver = true;
  if (FMenuShown) return;
  if (FButtonStyle) {
    FHot = true;
    FForward = true;
    if (!(FPressed && !IsRectEmpty(FDownRect)))
      FSkinForm->AnimateTimer()->SetEnabled(true);
    else if (!Redraw())
      return;
  }
  FSkinForm->FireObjectMouseEnter(this);
}

void TbsSkinAnimateObject::MouseLeave() {
  // A leave with no matching enter is ignored. In button style the frames run backward.
  if (!FMouseOver) return;
  FMouseOver = false;
  if (FMenuShown) return;
  if (FButtonStyle) {
    FHot = true;
    FForward = false;
    if (!(FPressed && !IsRectEmpty(FDownRect)))
      FSkinForm->AnimateTimer()->SetEnabled(true);
    else if (!Redraw())
      return;
  }
  FSkinForm->FireObjectMouseLeave(this);
}

void TbsSkinAnimateObject::MouseDown(int32_t X, int32_t Y, TMouseButton Button) {
  // The form's event fires first; if it frees the object, the handler stops. A left press with a
  // down image jumps to the last frame. The system button acts on the press, while the others act
  // on release.
  if (!Survives([&] { TbsActiveSkinObject::MouseDown(X, Y, Button); })) return;
  if (Button != TMouseButton::mbLeft) return;
  if (!IsRectEmpty(FDownRect)) {
    FFrameIndex = FFrameCount;
    FPressed = true;
    if (!Redraw()) return;
  }
  if (FButtonStyle && FButtonCommand == TbsStdCommand::cmSysMenu && FMouseOver) ExecuteCommand();
}

void TbsSkinAnimateObject::MouseUp(int32_t X, int32_t Y, TMouseButton Button) {
  // Releasing clears the pressed state, redraws and restarts the timer so the frames carry on from
  // the last one. The command runs only when the pointer is still over the button.
  if (!Survives([&] { TbsActiveSkinObject::MouseUp(X, Y, Button); })) return;
  if (FMenuShown || Button != TMouseButton::mbLeft) return;
  if (!IsRectEmpty(FDownRect)) {
    FPressed = false;
    if (!Redraw()) return;
    FSkinForm->AnimateTimer()->SetEnabled(true);
  }
  if (FMouseOver && FButtonStyle && FButtonCommand != TbsStdCommand::cmSysMenu) ExecuteCommand();
}

void TbsSkinAnimateObject::ExecuteCommand() {
  // The system menu's items are fetched anew on each use; cmDefault opens the object's own menu
  // item.
  if (FButtonCommand == TbsStdCommand::cmSysMenu) {
    FMenuItem = FSkinForm->GetSysMenuItems();
    return ShowMenu();
  }
  if (FButtonCommand == TbsStdCommand::cmDefault) return ShowMenu();
  FSkinForm->ExecuteStdCommand(FButtonCommand);
}

void TbsSkinAnimateObject::ShowMenu() {
  if (FMenuItem == nullptr || FMenuItem->Count() == 0) return;
  // FMenuShown is set before the popup so that Draw shows the down image while the menu is open;
  // nothing here clears it.
  FMenuShown = true;
  FSkinForm->PopupObjectMenu(FMenuItem, FBounds, FMenuUpwards);
}

void TbsSkinAnimateObject::AnimationStep() {
  // After an advance FElapsed is 25. With FInterval 100, the next three calls only count (50, 75,
  // 100) and the fourth advances a frame.
  if (FElapsed < FInterval) {
    FElapsed += 25;
    return;
  }
  if (FForward) {
    // Forward wraps from the last frame to 1; without cycling, reaching the last frame clears
    // FHot. Backward wraps to the last frame and clears FHot at frame 1.
    FFrameIndex = FFrameIndex >= FFrameCount ? 1 : FFrameIndex + 1;
    if (!FCycle && FFrameIndex == FFrameCount) FHot = false;
  } else {
    FFrameIndex = FFrameIndex <= 1 ? FFrameCount : FFrameIndex - 1;
    if (FFrameIndex == 1) FHot = false;
  }
  FElapsed = 25;
  Redraw();
}
