// What the skinned buttons and boxes share: the 20 ms hover morph between
// their normal and active images, the walk over the members of a group in
// one parent, on-demand timers on the program's clock, and the state and
// mouse handling of the push and speed buttons.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gui/graphics.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/timers.h"
#include "platform/vcl/imglist.h"
#include "skin/engine/controlbase/glyphlayout.h"
#include "skin/engine/data/skindata.h"

// Skin effects are on: a loaded skin with EnableSkinEffects.
bool SkinEffectsOn(TbsSkinData* SkinData);

// Moves a morph position one 0.2 step towards 1 (Forward) or 0, ending
// exactly on the bound; answers false when it was there already.
bool StepMorphPos(double& Pos, bool Forward);

// Draws Normal transformed towards Active by K with Kind at (0, 0) of Canvas.
// Both bitmaps have the same size.
void DrawMorphed(TCanvas* Canvas, TBitmap* Normal, TBitmap* Active, double K, TbsMorphKind Kind);

// Calls Fn for every other control of Self's parent that is a T with the
// same GroupIndex; Fn may change the controls it gets. The walk ends where a
// handler Fn runs freed Self or the parent.
template <class T, class F>
void ForEachGroupMember(T* Self, int32_t GroupIndex, F Fn) {
  const TComponentRef<T> self(Self);
  const TComponentRef<TWinControl> parent(Self->Parent());
  if (!parent || GroupIndex == 0) return;
  for (int32_t i = 0; self && parent && i < parent->ControlCount(); ++i) {
    auto* other = dynamic_cast<T*>(parent->Controls(i));
    if (other != nullptr && other != Self && other->GroupIndex() == GroupIndex) Fn(other);
  }
}

// A timer made on first start and stopped (not freed) when it ends, so that
// it can end from inside its own tick.
class TbsOnDemandTimer {
 public:
  explicit TbsOnDemandTimer(std::function<void()> OnTick) : FOnTick(std::move(OnTick)) {}
  void Start(uint32_t Interval);
  // Starts only when it is not running already.
  void Ensure(uint32_t Interval);
  void Stop();
  bool Running() const { return FTimer != nullptr && FTimer->Enabled(); }

 private:
  std::function<void()> FOnTick;
  std::unique_ptr<TTimer> FTimer;
};

// What a button copies from its description, with the fallbacks: an empty
// active image is the normal one, an empty down image the active one.
struct TbsButtonLook {
  String FontName;
  TFontStyles FontStyle;
  int32_t FontHeight = 0;
  TColor FontColor = 0, ActiveFontColor = 0, DownFontColor = 0, DisabledFontColor = 0;
  TRect ActiveSkinRect, DownSkinRect, DisabledSkinRect, AnimateSkinRect;
  bool Morphing = false;
  TbsMorphKind MorphKind = TbsMorphKind::mkDefault;
  int32_t FrameCount = 0;
  int32_t AnimateInterval = 25;
  bool ShowFocus = false;

  void CopyFrom(const TbsDataSkinButtonControl& D, const TRect& SkinRect);
  // The caption colour of a state image.
  TColor StateColor(bool Enabled, bool UseSkinFontColor, TFont* DefaultFont, bool ADown, bool AMouseIn) const;
  // Frame K (from 1) of the animation: side by side when the animation
  // rectangle is wider than SkinRect, else one under the other.
  TRect FrameRect(const TRect& SkinRect, int32_t K) const;
};

// The state a skinned push or speed button keeps: down, its group and the
// auto-repeat, the pointer over it, the hover morph and the frame
// animation; and what a press and a release of the left mouse button do to
// it. The button gives what is its own: going down or up (which releases the
// others of its group, see SetButtonDown), its click, its repaint and its
// morph step.
class TbsButtonState {
 public:
  TbsButtonState(std::function<void(bool)> SetDown, std::function<void()> Click, std::function<void()> Repaint,
                 std::function<void()> MorphTick);
  TbsButtonState(const TbsButtonState&) = delete;
  TbsButtonState& operator=(const TbsButtonState&) = delete;
  // Every timer stopped: the button goes.
  ~TbsButtonState() { Stop(); }
  void Stop();

  // A press: an up button goes down and starts repeating, or clicks once in
  // a group; a grouped button already down remembers it for the release.
  void Press();
  // A release Over the button or not: an ungrouped button comes up and
  // clicks when it was down; a grouped one comes up only with AllowAllUp.
  void Release(bool Over);
  // One morph step towards the active image (ToActive) or back; without
  // morphing the position jumps.
  void MorphStep(bool Morphing, bool ToActive);
  // The button was enabled or disabled: no hover, no morph.
  void EnabledChanged(bool Morphing);
  // The pointer came over a down button: the active look at once, and the
  // repeat again.
  void EnterDown(bool Morphing);
  void StartRepeat() { RepeatTimer.Start(uint32_t(RepeatInterval)); }

  // The frame animation of Look, forwards on entering, backwards on leaving.
  void StartAnimation(bool Forward, const TbsButtonLook& Look, bool Allowed);
  void StopAnimation();
  int32_t AnimateFrame() const { return FAnimateFrame; }
  // While the animation runs, its frame stands in for the active image going
  // forwards, for the normal one going backwards.
  void ApplyAnimationFrame(TbsButtonLook& Look, TRect& SkinRect) const;

  bool Down = false;
  int32_t GroupIndex = 0;
  bool AllowAllUp = false;
  bool WasDown = false;
  bool RepeatMode = false;
  int32_t RepeatInterval = 100;
  bool PointerInside = false;
  double MorphPos = 0;
  TbsOnDemandTimer MorphTimer;
  TbsOnDemandTimer RepeatTimer;

 private:
  void AnimateTick();

  std::function<void(bool)> FSetDown;
  std::function<void()> FClick;
  std::function<void()> FRepaint;
  TbsOnDemandTimer FAnimateTimer{[this] { AnimateTick(); }};
  int32_t FAnimateFrame = 0;
  int32_t FFrameCount = 0;
  bool FAnimateForward = false;
};

// Puts Self down or up with its state and repaints it; a button of a group
// going down releases the others of the group unless AllowAllUp.
template <class T>
void SetButtonDown(T* Self, TbsButtonState& State, bool Value, bool Morphing) {
  State.Down = Value;
  if (Morphing) {
    State.MorphPos = 1;
    if (Value)
      State.MorphTimer.Stop();
    else
      State.MorphTimer.Ensure(20);
  }
  Self->Repaint();
  if (State.GroupIndex == 0 || !State.Down || State.AllowAllUp) return;
  ForEachGroupMember(Self, State.GroupIndex, [](T* B) {
    if (B->Down()) B->SetDown(false);
  });
}

// The state image of a freely sized button (a resize mode other than nine
// parts): mode 0 stretches R over B, modes 2 and 3 stretch every part;
// TextArea is the client rectangle grown by B's size less R's.
void ComposeFreeSizeImage(TBitmap* B, TBitmap* Picture, int32_t ResizeMode, const TRect& R, const TRect& SkinClientRect,
                          int32_t W, int32_t H, TRect& TextArea);

// The picture of a skinned push or speed button and where it stands beside
// the caption: a glyph strip, or a picture of an image list. The button
// forwards its properties here and its Notification; OnChange repaints it.
class TbsButtonGlyph {
 public:
  // Owner watches the image list's removal; ImageIndex is the first index.
  TbsButtonGlyph(TComponent* Owner, int32_t ImageIndex, std::function<void()> OnChange);
  TbsButtonGlyph(const TbsButtonGlyph&) = delete;
  TbsButtonGlyph& operator=(const TbsButtonGlyph&) = delete;

  TBitmap* Glyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value);
  TbsNumGlyphs NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(TbsNumGlyphs Value);
  int32_t Margin() const { return FMargin; }
  // Below -1 is ignored.
  void SetMargin(int32_t Value);
  int32_t Spacing() const { return FSpacing; }
  void SetSpacing(int32_t Value);
  TbsButtonLayout Layout() const { return FLayout; }
  void SetLayout(TbsButtonLayout Value);
  TCustomImageList* ImageList() const { return FImageList; }
  void SetImageList(TCustomImageList* Value);
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t Value);

  // The owner's Notification: a removed image list is forgotten.
  void Notification(TComponent* AComponent, TOperation Operation);
  // The own image list has a picture at the own index.
  bool HasListImage() const;
  // An empty glyph takes the action's picture (on fuchsia) when Images has it.
  void TakeActionImage(TCustomImageList* Images, int32_t Index);

  // Picture Index of List beside Caption, in this glyph's placement.
  void DrawImage(TCanvas* C, const TRect& Area, const String& Caption, int32_t Index, TCustomImageList* List,
                 bool Shifted, bool Enabled) const;
  // The strip's image for the state beside Caption.
  void DrawStrip(TCanvas* C, const TRect& Area, const String& Caption, bool ADown, bool AMouseIn, bool Enabled,
                 bool Shifted) const;

 private:
  void Changed() {
    if (FOnChange) FOnChange();
  }

  TComponent* FOwner;
  std::function<void()> FOnChange;
  std::unique_ptr<TBitmap> FGlyph;
  TbsNumGlyphs FNumGlyphs = 1;
  int32_t FMargin = -1;
  int32_t FSpacing = 1;
  TbsButtonLayout FLayout = TbsButtonLayout::blGlyphLeft;
  TCustomImageList* FImageList = nullptr;
  int32_t FImageIndex;
};
