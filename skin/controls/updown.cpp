/*
 * Turns two arrow buttons into a stepper for Position. The constructor gives the shared
 * TbsArrowButtonPair its repaint, repeat-timer, step and click callbacks, and the mouse handlers
 * and Dispatch pass it presses, moves, releases, timer ticks and enter and leave notices.
 * GetSkinData copies button rectangles from an up-down description, and ArrangeButtons turns them,
 * or halves of the current size, into the pair's button rectangles, which both painting and hit
 * testing read. Painting takes one of three paths: the skin picture with hot and pressed overlays,
 * the stretched "resizebutton" description when the skin's size is off, or plain arrow buttons
 * when there is no picture.
 */
#include "skin/controls/updown.h"

#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/messages.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"

namespace {

// SetTimer and KillTimer both use this one id, so starting a repeat while one runs replaces that
// timer instead of adding a second.
constexpr uintptr_t kRepeatTimer = 1;

}  // namespace

TbsSkinUpDown::TbsSkinUpDown(TComponent* AOwner) : TbsSkinCustomControl(AOwner) {
  FPair.Repaint = [this] { Repaint(); };
  FPair.StartTimer = [this](uint32_t Ms) { SetTimer(Handle(), kRepeatTimer, Ms, nullptr); };
  FPair.StopTimer = [this] { KillTimer(Handle(), kRepeatTimer); };
  // Step answers whatever Survives reports for a step, whose OnChange handler may run arbitrary
  // code.
  FPair.Step = [this](int32_t Direction) { return Survives([&] { StepBy(Direction); }); };
  FPair.Click = [this](int32_t Index) { return ButtonClicked(Index); };
  // Stepping answers false for an Increment of 0, where a step would leave Position unchanged.
  FPair.Stepping = [this] { return FIncrement != 0; };
  SetSkinDataName("hupdown");
  // These are the default bounds of 50 x 25; with UseSkinSize on, CalcSize passes the size on to
  // the base class.
  SetBounds(Left(), Top(), 50, 25);
}

// ---- Properties -------------------------------------------------------------------------

void TbsSkinUpDown::SetPosition(int32_t Value) {
  // Out-of-range values are not clamped. With Max 100, Position 99 and Increment 3, a step up asks
  // for 102, which is dropped, so Position stays 99 instead of reaching 100.
  if (Value > FMax || Value < FMin) return;
  FPosition = Value;
  FireEvent(OnChange, this);
}

void TbsSkinUpDown::SetMin(int32_t Value) {
  // Position is pulled into range silently, with no OnChange and no repaint; SetMax does the same.
  FMin = Value;
  if (FPosition < FMin) FPosition = FMin;
}

void TbsSkinUpDown::SetMax(int32_t Value) {
  FMax = Value;
  if (FPosition > FMax) FPosition = FMax;
}

void TbsSkinUpDown::SetOrientation(TUDOrientation Value) {
  FOrientation = Value;
  Repaint();
}

// Direction 2 adds Increment and every other value subtracts it. For example, Position 5 with
// Increment 3 asks for 8 on direction 2 and 2 otherwise, and both pass through SetPosition's range
// check.
void TbsSkinUpDown::StepBy(int32_t Direction) { SetPosition(FPosition + (Direction == 2 ? FIncrement : -FIncrement)); }

bool TbsSkinUpDown::ButtonClicked(int32_t Index) {
  // Index 0 fires OnUpButtonClick and any other index fires OnDownButtonClick; FireEvent's answer
  // goes back to the pair.
  return FireEvent(Index == 0 ? OnUpButtonClick : OnDownButtonClick, this);
}

// ---- Skin data and layout ----------------------------------------------------------------

void TbsSkinUpDown::GetSkinData() {
  TbsSkinCustomControl::GetSkinData();
  // The description is used only if it is an up-down one; any other kind leaves the stored button
  // rectangles as they were.
  auto* D = FSkinIndex == -1
                ? nullptr
                : dynamic_cast<TbsDataSkinUpDownControl*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  if (D != nullptr) {
    FUpButtonRect = D->UpButtonRect;
    FActiveUpButtonRect = D->ActiveUpButtonRect;
    // When a skin has no pressed image, the hot one is reused, so a pressed button still shows as
    // hot.
    FDownUpButtonRect = IsNullRect(D->DownUpButtonRect) ? FActiveUpButtonRect : D->DownUpButtonRect;
    FDownButtonRect = D->DownButtonRect;
    FActiveDownButtonRect = D->ActiveDownButtonRect;
    FDownDownButtonRect = IsNullRect(D->DownDownButtonRect) ? FActiveDownButtonRect : D->DownDownButtonRect;
    // The buttons carry the geometry: the picture is never resized in parts.
    FLeftTop = FRightTop = FLeftBottom = FRightBottom = TPoint{0, 0};
    FSkinClientRect = NullRect();
  }
  // This runs even without a description, so the plain layout also follows every skin change.
  ArrangeButtons();
}

void TbsSkinUpDown::ArrangeButtons() {
  TbsArrowButtonPair::TButton* b = FPair.Buttons;
  const int32_t W = Width(), H = Height();
  // Skin geometry applies only when a skin description is set and UseSkinSize is on; otherwise the
  // current size is split in halves.
  if (FSkinIndex != -1 && FUseSkinSize) {
    b[0].R = FUpButtonRect;
    b[1].R = FDownButtonRect;
  } else if (FOrientation == TUDOrientation::udVertical) {
    b[0].R = TRect{0, 0, W, Div(H, 2)};
    b[1].R = TRect{0, Div(H, 2), W, H};
  } else {
    // In the horizontal layout, button 1 (decrease) takes the left half and button 0 (increase)
    // the right.
    b[1].R = TRect{0, 0, Div(W, 2), H};
    b[0].R = TRect{Div(W, 2), 0, W, H};
  }
}

void TbsSkinUpDown::CalcSize(int32_t& AWidth, int32_t& AHeight) {
  // With the skin's size off, the control keeps whatever size it is given, and SetControlRegion
  // below applies no skin region.
  if (FUseSkinSize) TbsSkinCustomControl::CalcSize(AWidth, AHeight);
}

void TbsSkinUpDown::SetControlRegion() {
  if (FUseSkinSize) TbsSkinCustomControl::SetControlRegion();
}

// ---- Painting ----------------------------------------------------------------------------

int32_t TbsSkinUpDown::ArrowDirection(int32_t Index) const {
  const bool vertical = FOrientation == TUDOrientation::udVertical;
  if (Index == 0) return vertical ? 3 : 2;
  return vertical ? 4 : 1;
}

void TbsSkinUpDown::CreateControlDefaultImage(TBitmap* B) {
  // The buttons are rearranged from the current size first, so they match the bitmap being
  // painted.
  ArrangeButtons();
  for (int32_t i = 0; i < 2; ++i) {
    const TbsArrowButtonPair::TButton& b = FPair.Buttons[i];
    // A button is drawn pressed only while it is down and the mouse is over it; dragging off it
    // draws it raised and not hot.
    DrawPlainArrowButton(B->Canvas(), b.R, b.Down && b.MouseIn, b.MouseIn, ArrowDirection(i));
  }
}

void TbsSkinUpDown::CreateControlSkinImage(TBitmap* B) {
  if (!FUseSkinSize) {
    for (int32_t i = 0; i < 2; ++i) DrawResizeButton(B->Canvas(), i);
    return;
  }
  if (FPicture == nullptr) {
    CreateControlDefaultImage(B);
    return;
  }
  TbsSkinCustomControl::CreateControlSkinImage(B);
  for (int32_t i = 0; i < 2; ++i) DrawPictureButton(B->Canvas(), i);
}

void TbsSkinUpDown::DrawPictureButton(TCanvas* C, int32_t Index) {
  const TbsArrowButtonPair::TButton& b = FPair.Buttons[Index];
  // Without the mouse over it, a button keeps the look the base picture painted; this includes a
  // button pressed while the mouse is outside.
  if (!b.MouseIn) return;
  const bool pressed = b.Down;
  const TRect& src = Index == 0 ? (pressed ? FDownUpButtonRect : FActiveUpButtonRect)
                                : (pressed ? FDownDownButtonRect : FActiveDownButtonRect);
  // When the skin has no image for this state, the base picture is left in place.
  if (!IsNullRect(src)) C->CopyRect(b.R, FPicture->Canvas(), src);
}

void TbsSkinUpDown::DrawResizeButton(TCanvas* C, int32_t Index) {
  const TbsArrowButtonPair::TButton& b = FPair.Buttons[Index];
  const TRect& R = b.R;
  // The button is built off-screen at its own size; without a "resizebutton" description or
  // picture, this untouched bitmap is drawn as it is.
  TBitmap image;
  image.SetSize(RectWidth(R), RectHeight(R));
  const int32_t index = SkinDescriptionIndex(FSkinData, "resizebutton");
  auto* D = index == -1 ? nullptr
                        : dynamic_cast<TbsDataSkinButtonControl*>(FSkinData->ControlDescriptions[size_t(index)].get());
  TBitmap* picture = D != nullptr ? SkinActivePicture(FSkinData, D->PictureIndex) : nullptr;
  if (picture == nullptr) {
    C->Draw(R.Left, R.Top, &image);
    return;
  }
  // The description's nine-part points move by as much as the button outgrows its skin rectangle.
  // A 20 x 20 SkinRect drawn into a 25 x 25 button gives dW = dH = 5, so a RightTopPoint at X 15
  // moves to 20 and the client rect grows by 5 to the right and down.
  const int32_t dW = RectWidth(R) - RectWidth(D->SkinRect), dH = RectHeight(R) - RectHeight(D->SkinRect);
  const TPoint NRT{D->RightTopPoint.X + dW, D->RightTopPoint.Y};
  const TPoint NLB{D->LeftBottomPoint.X, D->LeftBottomPoint.Y + dH};
  const TPoint NRB{D->RightBottomPoint.X + dW, D->RightBottomPoint.Y + dH};
  const TRect NCR{D->ClientRect.Left, D->ClientRect.Top, D->ClientRect.Right + dW, D->ClientRect.Bottom + dH};
  const bool pressed = b.Down && b.MouseIn, hot = b.MouseIn;
  const TRect active = IsNullRect(D->ActiveSkinRect) ? D->SkinRect : D->ActiveSkinRect;
  const TRect down = IsNullRect(D->DownSkinRect) ? active : D->DownSkinRect;
  // Where the description leaves them null, pressed falls back to hot and hot falls back to the
  // normal rectangle.
  const TRect src = pressed ? down : (hot ? active : D->SkinRect);
  BuildSkinImage(D->LeftTopPoint, D->RightTopPoint, D->LeftBottomPoint, D->RightBottomPoint, D->ClientRect,
                 D->LeftTopPoint, NRT, NLB, NRB, NCR, &image, picture, src, image.Width(), image.Height(), true,
                 D->LeftStretch, D->TopStretch, D->RightStretch, D->BottomStretch, D->StretchEffect, D->StretchType);
  C->Draw(R.Left, R.Top, &image);
  const TColor color = pressed ? D->DownFontColor : (hot ? D->ActiveFontColor : D->FontColor);
  // The pressed arrow is drawn 2 pixels right and down.
  const TRect arrow = pressed ? TRect{R.Left + 2, R.Top + 2, R.Right, R.Bottom} : R;
  DrawArrow(C, arrow, color, ArrowDirection(Index));
}

// ---- Mouse and messages ------------------------------------------------------------------

void TbsSkinUpDown::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  FPair.Press(X, Y);
  TbsSkinCustomControl::MouseDown(Button, Shift, X, Y);
}

void TbsSkinUpDown::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  FPair.HitTest(X, Y);
  TbsSkinCustomControl::MouseMove(Shift, X, Y);
}

void TbsSkinUpDown::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // The base MouseUp runs only when Release answers true.
  if (FPair.Release()) TbsSkinCustomControl::MouseUp(Button, Shift, X, Y);
}

void TbsSkinUpDown::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      // ArrangeButtons runs only when Survives answers true for the base handling of the resize.
      if (Survives([&] { TbsSkinCustomControl::Dispatch(Message); })) ArrangeButtons();
      break;
    case WM_TIMER:
      TbsSkinCustomControl::Dispatch(Message);
      // Tick follows the base handling of every WM_TIMER, including the kRepeatTimer started
      // through StartTimer.
      FPair.Tick();
      break;
    case CM_MOUSEENTER:
      FPair.Enter();
      TbsSkinCustomControl::Dispatch(Message);
      break;
    case CM_MOUSELEAVE:
      FPair.Enter();
      if (Survives([&] { TbsSkinCustomControl::Dispatch(Message); })) FPair.Leave();
      break;
    default: TbsSkinCustomControl::Dispatch(Message); break;
  }
}
