/*
 * Draws arrow buttons, either with a plain frame or from a skin's edit button description, and
 * runs the mouse logic of a pair of step buttons. HitTest finds the button under the pointer and
 * moves the highlight and the repeat timer when that changes. Press captures a button and arms a
 * 500 ms wait, and Tick turns that wait into 100 ms repeats of Step. Release stops the timer and
 * fires the step and the click only while the pointer is still over the captured button. Every
 * effect on the host goes through the pair's callbacks.
 */
#include "skin/controls/arrowbuttons.h"

#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"

void DrawPlainPartFrame(TCanvas* C, const TRect& R, bool Pressed, bool Hot) {
  const bool lit = Pressed || Hot;
  C->Brush()->SetColor(lit ? clNavy : clBtnShadow);
  C->FrameRect(R);
  C->Brush()->SetColor(Pressed ? clPlainDownFill : (Hot ? clPlainHotFill : clBtnFace));
  // The fill is inset by one pixel on each side so it keeps the frame just drawn.
  C->FillRect(TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1});
}

void DrawPlainArrowButton(TCanvas* C, const TRect& R, bool Pressed, bool Hot, int32_t Direction) {
  DrawPlainPartFrame(C, R, Pressed, Hot);
  DrawArrow(C, R, clBlack, Direction);
}

void DrawSkinEditButton(TCanvas* C, TbsSkinData* SkinData, const TRect& R, bool Pressed, bool Hot, int32_t Direction) {
  int32_t index = SkinDescriptionIndex(SkinData, "editbutton");
  if (index == -1) index = SkinDescriptionIndex(SkinData, "resizebutton");
  auto* D = index == -1 ? nullptr
                        : dynamic_cast<TbsDataSkinButtonControl*>(SkinData->ControlDescriptions[size_t(index)].get());
  TBitmap* picture = D != nullptr ? SkinActivePicture(SkinData, D->PictureIndex) : nullptr;
  // D is non-null past this point, because picture is null whenever D is.
  if (picture == nullptr || R.Width() <= 0 || R.Height() <= 0) return;
  // A pressed button falls back from the down rectangle to the active one, and from the active one
  // to SkinRect.
  const TRect active = IsNullRect(D->ActiveSkinRect) ? D->SkinRect : D->ActiveSkinRect;
  const TRect down = IsNullRect(D->DownSkinRect) ? active : D->DownSkinRect;
  const TRect src = Pressed ? down : (Hot ? active : D->SkinRect);
  TBitmap image;
  image.SetSize(R.Width(), R.Height());
  // Growth of R over the skin rectangle: with a SkinRect 16 wide and R 40 wide, dW is 24, so the
  // right corners and the client rectangle move 24 to the right while the left corners stay put.
  const int32_t dW = R.Width() - RectWidth(D->SkinRect), dH = R.Height() - RectHeight(D->SkinRect);
  const TPoint NRT{D->RightTopPoint.X + dW, D->RightTopPoint.Y};
  const TPoint NLB{D->LeftBottomPoint.X, D->LeftBottomPoint.Y + dH};
  const TPoint NRB{D->RightBottomPoint.X + dW, D->RightBottomPoint.Y + dH};
  const TRect NCR{D->ClientRect.Left, D->ClientRect.Top, D->ClientRect.Right + dW, D->ClientRect.Bottom + dH};
  BuildSkinImage(D->LeftTopPoint, D->RightTopPoint, D->LeftBottomPoint, D->RightBottomPoint, D->ClientRect,
                 D->LeftTopPoint, NRT, NLB, NRB, NCR, &image, picture, src, image.Width(), image.Height(), true,
                 D->LeftStretch, D->TopStretch, D->RightStretch, D->BottomStretch, D->StretchEffect, D->StretchType);
  C->Draw(R.Left, R.Top, &image);
  if (Direction == 0) return;
  const TColor color = Pressed ? D->DownFontColor : (Hot ? D->ActiveFontColor : D->FontColor);
  // A pressed arrow is centred in a rectangle with its left and top moved in by 2, so it shifts
  // down and right.
  const TRect arrow = Pressed ? TRect{R.Left + 2, R.Top + 2, R.Right, R.Bottom} : R;
  DrawArrow(C, arrow, color, Direction);
}

// ---- TbsArrowButtonPair ---------------------------------------------------------------

void TbsArrowButtonPair::HitTest(int32_t X, int32_t Y) {
  OldActiveButton = ActiveButton;
  ActiveButton = -1;
  // The first hit wins, so a point inside both buttons picks button 0.
  for (int32_t i = 0; i < 2 && ActiveButton == -1; ++i)
    if (HalfOpenHitTest ? PtInRect(Buttons[i].R, TPoint{X, Y}) : PointInRect(Buttons[i].R, TPoint{X, Y}))
      ActiveButton = i;
  // While a button is captured, only that button can become active.
  if (CapturedButton != -1 && ActiveButton != CapturedButton) ActiveButton = -1;
  // With no change there is nothing to repaint and no timer to touch.
  if (ActiveButton == OldActiveButton) return;
  if (OldActiveButton != -1) {
    TButton& old = Buttons[OldActiveButton];
    old.MouseIn = false;
    Repaint();
    // Leaving a held button pauses its repeat.
    if (CanStep() && old.Down) StopTimer();
  }
  if (ActiveButton != -1) {
    Buttons[1 - ActiveButton].MouseIn = false;
    TButton& now = Buttons[ActiveButton];
    now.MouseIn = true;
    Repaint();
    // Coming back over the held button resumes the repeat at 50 ms.
    if (CanStep() && now.Down) StartTimer(50);
  }
}

void TbsArrowButtonPair::Press(int32_t X, int32_t Y) {
  HitTest(X, Y);
  // The other button loses its highlight; when none is active this clears button 0.
  Buttons[ActiveButton == 0 ? 1 : 0].MouseIn = false;
  if (ActiveButton == -1) return;
  CapturedButton = ActiveButton;
  TButton& b = Buttons[ActiveButton];
  b.MouseIn = true;
  b.Down = true;
  Repaint();
  if (!CanStep()) return;
  // Button 0 steps with direction 2 (increase) and button 1 with direction 1.
  StepDirection = ActiveButton == 0 ? 2 : 1;
  // WaitMode makes the first tick end the 500 ms wait instead of stepping.
  WaitMode = true;
  StartTimer(500);
}

bool TbsArrowButtonPair::Release() {
  // With nothing captured there is nothing to release, and the host still stands.
  if (CapturedButton == -1) return true;
  const int32_t index = CapturedButton;
  if (CanStep()) {
    StopTimer();
    StepDirection = 0;
  }
  TButton& b = Buttons[index];
  b.Down = false;
  // Released away from the captured button: its highlight goes, so neither step nor click fires.
  if (index != ActiveButton) b.MouseIn = false;
  Repaint();
  if (b.MouseIn) {
    // The step runs before the click. On a false from either it returns at once without touching
    // the pair again, and CapturedButton stays set.
    if (CanStep() && !Step(index == 0 ? 2 : 1)) return false;
    if (!Click(index)) return false;
  }
  CapturedButton = -1;
  return true;
}

void TbsArrowButtonPair::Tick() {
  // The first tick after the wait restarts the timer at 100 ms without stepping.
  if (WaitMode) {
    WaitMode = false;
    StopTimer();
    StartTimer(100);
    return;
  }
  // StepDirection is 0 after a release, so a late tick does nothing.
  if (StepDirection != 0) Step(StepDirection);
}

void TbsArrowButtonPair::Enter() {
  ActiveButton = -1;
  OldActiveButton = -1;
}

void TbsArrowButtonPair::Leave() {
  Enter();
  // One repaint for each button that was highlighted.
  for (TButton& b : Buttons) {
    if (!b.MouseIn) continue;
    b.MouseIn = false;
    Repaint();
  }
}
