/*
 * Helpers shared by skinned buttons: the skin-effects check, stepping and drawing the hover morph,
 * a lazily made timer, a look copied from a skin description, freely sized state images, the glyph
 * settings, and the press, release, morph and frame-animation state of push and speed buttons.
 * TbsButtonState acts through the callbacks its button passes in and through three
 * TbsOnDemandTimer members. Press and Release change Down through the SetDown callback. MorphStep
 * advances MorphPos on each morph tick. StartAnimation, AnimateTick and ApplyAnimationFrame walk
 * the frames of AnimateSkinRect, and these stand in for an image while the button paints.
 */
#include "skin/controls/buttonparts.h"

#include "platform/rtl/arith.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/data/effectbmp.h"

bool SkinEffectsOn(TbsSkinData* SkinData) {
  // The null and Empty checks come first, so a missing or unloaded skin counts as effects off.
  return SkinData != nullptr && !SkinData->Empty && SkinData->EnableSkinEffects();
}

bool StepMorphPos(double& Pos, bool Forward) {
  // Five steps of 0.2 in doubles miss the bound by a rounding error: snap.
  constexpr double Step = 0.2, Snap = 1e-9;
  // At the bound, nothing moves and false tells the caller to stop its timer.
  if (Forward ? Pos >= 1 : Pos <= 0) return false;
  Pos += Forward ? Step : -Step;
  if (Pos > 1 - Snap) Pos = 1;
  if (Pos < Snap) Pos = 0;
  return true;
}

void DrawMorphed(TCanvas* Canvas, TBitmap* Normal, TBitmap* Active, double K, TbsMorphKind Kind) {
  // If either bitmap cannot be wrapped, nothing is drawn.
  std::unique_ptr<TbsEffectBmp> a = TbsEffectBmp::CreateFromHandle(Normal->Handle());
  std::unique_ptr<TbsEffectBmp> b = TbsEffectBmp::CreateFromHandle(Active->Handle());
  if (!a || !b) return;
  MorphByKind(a.get(), b.get(), K, Kind);
  // Draws a after MorphByKind, at the canvas origin.
  a->Draw(Canvas->Handle(), 0, 0);
}

void TbsOnDemandTimer::Start(uint32_t Interval) {
  // Made on the first Start; OnTimer forwards to FOnTick.
  if (!FTimer) {
    FTimer = std::make_unique<TTimer>(nullptr);
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer([this](TObject*) { FOnTick(); });
  }
  // Disabling before setting the interval and enabling again restarts a running timer at the new
  // interval.
  FTimer->SetEnabled(false);
  FTimer->SetInterval(Interval);
  FTimer->SetEnabled(true);
}

void TbsOnDemandTimer::Ensure(uint32_t Interval) {
  // Leaves a running timer alone, so its interval is not reset.
  if (!Running()) Start(Interval);
}

void TbsOnDemandTimer::Stop() {
  // Before the first Start this does nothing; the timer is kept, so Stop can run inside its own
  // tick.
  if (FTimer) FTimer->SetEnabled(false);
}

void TbsButtonLook::CopyFrom(const TbsDataSkinButtonControl& D, const TRect& SkinRect) {
  FontName = D.FontName;
  FontStyle = D.FontStyle;
  FontHeight = D.FontHeight;
  FontColor = D.FontColor;
  ActiveFontColor = D.ActiveFontColor;
  DownFontColor = D.DownFontColor;
  DisabledFontColor = D.DisabledFontColor;
  ActiveSkinRect = IsNullRect(D.ActiveSkinRect) ? SkinRect : D.ActiveSkinRect;
  // The down rectangle falls back to the already resolved active one, so an empty down and an
  // empty active both end at SkinRect; the disabled rectangle has no fallback.
  DownSkinRect = IsNullRect(D.DownSkinRect) ? ActiveSkinRect : D.DownSkinRect;
  DisabledSkinRect = D.DisabledSkinRect;
  Morphing = D.Morphing;
  MorphKind = D.MorphKind;
  AnimateSkinRect = D.AnimateSkinRect;
  FrameCount = D.FrameCount;
  AnimateInterval = D.AnimateInterval;
  ShowFocus = D.ShowFocus;
}

TColor TbsButtonLook::StateColor(bool Enabled, bool UseSkinFontColor, TFont* DefaultFont, bool ADown,
                                 bool AMouseIn) const {
  // Without the skin's font colour, an enabled button uses the default font, but a disabled one
  // still gets the skin's disabled colour.
  if (Enabled && !UseSkinFontColor) return DefaultFont->Color();
  if (!Enabled) return DisabledFontColor;
  // Down counts only with the pointer in; a down button with the pointer out gets FontColor.
  if (ADown && AMouseIn) return DownFontColor;
  if (AMouseIn) return ActiveFontColor;
  return FontColor;
}

TRect TbsButtonLook::FrameRect(const TRect& SkinRect, int32_t K) const {
  const TRect& A = AnimateSkinRect;
  // With AnimateSkinRect 120 wide, a SkinRect 40 wide and FrameCount 3, w is 40 and frame 2 spans
  // Left+40 to Left+80.
  if (RectWidth(A) > RectWidth(SkinRect)) {
    const int32_t w = Div(RectWidth(A), FrameCount);
    return TRect{A.Left + w * (K - 1), A.Top, A.Left + w * K, A.Bottom};
  }
  const int32_t h = Div(RectHeight(A), FrameCount);
  return TRect{A.Left, A.Top + h * (K - 1), A.Right, A.Top + h * K};
}

void ComposeFreeSizeImage(TBitmap* B, TBitmap* Picture, int32_t ResizeMode, const TRect& R, const TRect& SkinClientRect,
                          int32_t W, int32_t H, TRect& TextArea) {
  B->SetSize(W, H);
  // Resize modes other than 0, 2 and 3 leave B sized but undrawn.
  switch (ResizeMode) {
    case 0: B->Canvas()->CopyRect(TRect{0, 0, W, H}, Picture->Canvas(), R); break;
    case 2:
    case 3: BuildStretchedSkinImage(B, Picture, R, SkinClientRect, true); break;
    default: break;
  }
  // With SkinClientRect {4,4,36,20}, R 40×24 and W×H 100×30, TextArea becomes {4,4,96,26}.
  TextArea = SkinClientRect;
  TextArea.Right += W - RectWidth(R);
  TextArea.Bottom += H - RectHeight(R);
}

// ---- TbsButtonGlyph --------------------------------------------------------------------

TbsButtonGlyph::TbsButtonGlyph(TComponent* Owner, int32_t ImageIndex, std::function<void()> OnChange)
    : FOwner(Owner), FOnChange(std::move(OnChange)), FGlyph(std::make_unique<TBitmap>()), FImageIndex(ImageIndex) {}

void TbsButtonGlyph::SetGlyph(TBitmap* Value) {
  // No equality check here, so every assignment reports a change.
  FGlyph->Assign(Value);
  Changed();
}

void TbsButtonGlyph::SetNumGlyphs(TbsNumGlyphs Value) {
  FNumGlyphs = Value;
  Changed();
}

void TbsButtonGlyph::SetMargin(int32_t Value) {
  // -1 is the lowest margin accepted.
  if (Value == FMargin || Value < -1) return;
  FMargin = Value;
  Changed();
}

void TbsButtonGlyph::SetSpacing(int32_t Value) {
  if (Value == FSpacing) return;
  FSpacing = Value;
  Changed();
}

void TbsButtonGlyph::SetLayout(TbsButtonLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Changed();
}

void TbsButtonGlyph::SetImageList(TCustomImageList* Value) {
  // The free notification moves from the old list to the new one, so Notification can clear the
  // pointer when the list goes.
  if (FImageList != nullptr) FImageList->RemoveFreeNotification(FOwner);
  FImageList = Value;
  if (Value != nullptr) Value->FreeNotification(FOwner);
  Changed();
}

void TbsButtonGlyph::SetImageIndex(int32_t Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  Changed();
}

void TbsButtonGlyph::Notification(TComponent* AComponent, TOperation Operation) {
  // Only the removal of the current list clears it.
  if (Operation == TOperation::opRemove && AComponent != nullptr && AComponent == FImageList) FImageList = nullptr;
}

bool TbsButtonGlyph::HasListImage() const {
  return FImageList != nullptr && FImageIndex >= 0 && FImageIndex < FImageList->Count();
}

void TbsButtonGlyph::TakeActionImage(TCustomImageList* Images, int32_t Index) {
  // Only an empty glyph is filled; fuchsia is painted under the list image first.
  if (!FGlyph->Empty() || Images == nullptr || Index < 0 || Index >= Images->Count()) return;
  FGlyph->SetSize(Images->Width(), Images->Height());
  FGlyph->Canvas()->Brush()->SetColor(clFuchsia);
  FGlyph->Canvas()->FillRect(TRect{0, 0, Images->Width(), Images->Height()});
  Images->Draw(FGlyph->Canvas(), 0, 0, Index);
  Changed();
}

void TbsButtonGlyph::DrawImage(TCanvas* C, const TRect& Area, const String& Caption, int32_t Index,
                               TCustomImageList* List, bool Shifted, bool Enabled) const {
  DrawImageAndText(C, Area, FMargin, FSpacing, FLayout, Caption, Index, List, Shifted, Enabled);
}

void TbsButtonGlyph::DrawStrip(TCanvas* C, const TRect& Area, const String& Caption, bool ADown, bool AMouseIn,
                               bool Enabled, bool Shifted) const {
  // GlyphNumFor picks the strip cell for the state.
  DrawGlyphAndText(C, Area, FMargin, FSpacing, FLayout, Caption, FGlyph.get(), FNumGlyphs,
                   GlyphNumFor(ADown, AMouseIn, FNumGlyphs, Enabled), Shifted);
}

// ---- The state of a push or speed button -----------------------------------------------

TbsButtonState::TbsButtonState(std::function<void(bool)> SetDown, std::function<void()> Click,
                               std::function<void()> Repaint, std::function<void()> MorphTick)
    : MorphTimer(std::move(MorphTick)),
      RepeatTimer(Click),
      FSetDown(std::move(SetDown)),
      FClick(std::move(Click)),
      FRepaint(std::move(Repaint)) {}

void TbsButtonState::Stop() {
  MorphTimer.Stop();
  FAnimateTimer.Stop();
  RepeatTimer.Stop();
}

void TbsButtonState::Press() {
  // A press cancels any running frame animation.
  StopAnimation();
  if (Down) {
    // A grouped button already down records this, so its release may bring it up; an ungrouped
    // down button ignores the press.
    if (GroupIndex != 0) WasDown = true;
    return;
  }
  PointerInside = true;
  FSetDown(true);
  WasDown = false;
  // An ungrouped repeat button starts RepeatTimer, whose tick is the click; a grouped button
  // clicks on press instead of on release.
  if (RepeatMode && GroupIndex == 0)
    StartRepeat();
  else if (GroupIndex != 0)
    FClick();
}

void TbsButtonState::Release(bool Over) {
  if (GroupIndex == 0) {
    const bool wasDown = Down;
    RepeatTimer.Stop();
    if (!Over) {
      // Released outside: Down is cleared directly, not through the SetDown callback, and no click
      // fires.
      Down = false;
      return;
    }
    FSetDown(false);
    if (wasDown) FClick();
  } else if (Down && AllowAllUp && WasDown && Over) {
    FSetDown(false);
    FClick();
  }
}

void TbsButtonState::MorphStep(bool Morphing, bool ToActive) {
  // Without morphing the position jumps to its end and nothing is repainted here.
  if (!Morphing) {
    MorphPos = ToActive ? 1 : 0;
    MorphTimer.Stop();
    return;
  }
  // The timer stops once the bound is reached, but that last call still repaints.
  if (!StepMorphPos(MorphPos, ToActive)) MorphTimer.Stop();
  FRepaint();
}

void TbsButtonState::EnabledChanged(bool Morphing) {
  if (Morphing) {
    MorphTimer.Stop();
    // The morph position is reset only when morphing.
    MorphPos = 0;
  }
  PointerInside = false;
  FRepaint();
}

void TbsButtonState::EnterDown(bool Morphing) {
  if (Morphing) MorphPos = 1;
  FRepaint();
}

void TbsButtonState::StartAnimation(bool Forward, const TbsButtonLook& Look, bool Allowed) {
  // With no animation rectangle or no frames it returns before stopping, so a running animation
  // goes on.
  if (!Allowed || IsNullRect(Look.AnimateSkinRect) || Look.FrameCount <= 0) return;
  StopAnimation();
  FAnimateForward = Forward;
  FFrameCount = Look.FrameCount;
  FAnimateFrame = Forward ? 1 : Look.FrameCount;
  FAnimateTimer.Start(uint32_t(Look.AnimateInterval));
}

void TbsButtonState::StopAnimation() {
  FAnimateTimer.Stop();
  // Frame 0 marks no animation.
  FAnimateFrame = 0;
}

void TbsButtonState::ApplyAnimationFrame(TbsButtonLook& Look, TRect& SkinRect) const {
  // Only a running animation on a frame within 1 to FrameCount replaces a rectangle.
  if (!FAnimateTimer.Running() || FAnimateFrame <= 0 || FAnimateFrame > Look.FrameCount) return;
  if (FAnimateForward)
    Look.ActiveSkinRect = Look.FrameRect(SkinRect, FAnimateFrame);
  else
    SkinRect = Look.FrameRect(SkinRect, FAnimateFrame);
}

void TbsButtonState::AnimateTick() {
  // Forwards with 3 frames the ticks go 1→2→3→4; frame 4 is skipped when painting, and the next
  // tick stops. Backwards they go 3→2→1→0, and it stops right after the repaint of frame 0.
  if (FAnimateForward ? FAnimateFrame > FFrameCount : FAnimateFrame <= 0) {
    StopAnimation();
    return;
  }
  FAnimateFrame += FAnimateForward ? 1 : -1;
  FRepaint();
  if (!FAnimateForward && FAnimateFrame <= 0) StopAnimation();
}
