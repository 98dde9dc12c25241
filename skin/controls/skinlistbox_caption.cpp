// The list box frame's look and its caption bar: text, glyph and the up,
// down and check buttons with their auto-repeat.
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/messages.h"
#include "skin/controls/skinlistbox.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"

namespace {

// Timer id shared by every SetTimer and KillTimer call for the caption buttons' auto-repeat, so
// each new SetTimer replaces the running one.
constexpr uintptr_t kRepeatTimer = 1;
// Delays in milliseconds: the first tick comes 500 ms after a press, later ticks every 100 ms, and
// re-entering a held button restarts the timer at 50 ms.
constexpr uint32_t kFirstDelay = 500, kRepeatDelay = 100, kReenterDelay = 50;

// Fills for a plain button under the mouse (kPlainHotFill) and for one held down with the mouse
// still over it (kPlainDownFill).
const TColor kPlainHotFill = TColor(182 | (189 << 8) | (210 << 16));
const TColor kPlainDownFill = TColor(133 | (147 << 8) | (181 << 16));

}  // namespace

// ---- Looks ------------------------------------------------------------------------------

void TbsSkinCustomListBox::PlacePlainButtons(int32_t W) {
  // Without caption mode every button rect is emptied, so DrawButton, RedrawButton and TestActive
  // find no button to act on.
  if (!FCaptionMode) {
    for (TCaptionButton& b : FButtons) b.R = TRect{};
    return;
  }
  // Button side: the caption height less 3, capped at 17. With a caption 20 high and W = 200, A =
  // 17 and button 0 becomes {181, 2, 198, 18}.
  const int32_t A = IntMin(17, FDefaultCaptionHeight - 3);
  FButtons[0].R = TRect{W - A - 2, 2, W - 2, A + 1};
  // Each later button sits flush left of the previous one with the same top and bottom, so from
  // the right the order is up, down, check.
  for (int32_t i : {1, 2}) {
    const TRect& right = FButtons[i - 1].R;
    FButtons[i].R = TRect{right.Left - A, right.Top, right.Left, right.Bottom};
  }
}

void TbsSkinCustomListBox::CreateControlDefaultImage(TBitmap* B) {
  TbsSkinCustomControl::CreateControlDefaultImage(B);
  const int32_t W = Width(), H = Height();
  // The buttons are placed before anything is drawn, because the caption rect and DrawButton both
  // depend on them.
  PlacePlainButtons(W);
  TCanvas* C = B->Canvas();
  C->Brush()->SetColor(clBtnShadow);
  C->FrameRect(TRect{0, 0, W, H});
  if (FCaptionMode) {
    const int32_t A = IntMin(17, FDefaultCaptionHeight - 3);
    // The caption ends 3 pixels short of the three buttons. With W = 200 and A = 17 its right edge
    // is 146, one pixel left of the check button at 147.
    FCaptionRect = TRect{3, 2, W - 3 * A - 3, FDefaultCaptionHeight - 2};
    C->Font()->Assign(FDefaultCaptionFont.get());
    if (FSkinData != nullptr && FSkinData->ResourceStrData() != nullptr)
      C->Font()->SetCharset(FSkinData->ResourceStrData()->CharSet());
    // Centres the caption text in the caption height less 2, measured from the top of the control.
    const int32_t y = Div(FDefaultCaptionHeight - 2, 2) - Div(C->TextHeight(Caption()), 2);
    DrawCaptionText(C, FCaptionRect, y, false);
    C->Pen()->SetColor(clBtnShadow);
    // A separator line along the caption's bottom row, from just inside one border to the other.
    C->MoveTo(1, FDefaultCaptionHeight - 1);
    C->LineTo(W - 1, FDefaultCaptionHeight - 1);
  }
  for (int32_t i = 0; i < 3; ++i) DrawButton(C, i);
}

void TbsSkinCustomListBox::PlaceSkinButtons(int32_t W, int32_t H) {
  // dx and dy are how much larger the control is than the skin's frame picture.
  const int32_t dx = W - RectWidth(FSkinRect), dy = H - RectHeight(FSkinRect);
  if (!FCaptionMode) {
    for (TCaptionButton& b : FButtons) b.R = TRect{};
    return;
  }
  FCaptionRect = FSkinCaptionRect;
  // The caption widens with the control only when it reaches into the frame's right part, at
  // FRightTop.X or beyond.
  if (FSkinCaptionRect.Right >= FRightTop.X) FCaptionRect.Right += dx;
  const TRect places[3] = {FUpButtonRect, FDownButtonRect, FCheckButtonRect};
  for (int32_t i = 0; i < 3; ++i) {
    TRect r = places[i];
    int32_t edge = FRightTop.X;
    // A button below FLeftTop.Y belongs to the lower part of the frame. It moves down by dy and is
    // compared with the lower right edge instead.
    if (r.Top > FLeftTop.Y) {
      OffsetRect(r, 0, dy);
      edge = FRightBottom.X;
    }
    // Buttons right of that edge follow the right side. On a 150-wide control over a 100-wide
    // frame, dx = 50, so a button at 84 moves to 134.
    if (edge < r.Left) OffsetRect(r, dx, 0);
    FButtons[i].R = r;
  }
}

void TbsSkinCustomListBox::CreateControlSkinImage(TBitmap* B) {
  TbsSkinCustomControl::CreateControlSkinImage(B);
  // Without a frame picture only the base image is made, and the list rect and buttons keep their
  // old places.
  if (FPicture == nullptr) return;
  const int32_t W = Width(), H = Height();
  // The list area is the skin's client rect grown by the same dx and dy as the control.
  FListRect = FSkinClientRect;
  FListRect.Right += W - RectWidth(FSkinRect);
  FListRect.Bottom += H - RectHeight(FSkinRect);
  PlaceSkinButtons(W, H);
  TCanvas* C = B->Canvas();
  // Caption text is drawn only when the skin defines a caption rect. The buttons are drawn either
  // way.
  if (FCaptionMode && !IsNullRect(FSkinCaptionRect)) {
    SetSkinControlFont(C->Font(), true, FCaptionFontName, FCaptionTextHeight, FCaptionFontStyle,
                       FDefaultCaptionFont.get(), FSkinData);
    C->Font()->SetColor(FCaptionFontColor);
    const int32_t y = FCaptionRect.Top + Div(RectHeight(FCaptionRect), 2) - Div(C->TextHeight(Caption()), 2);
    DrawCaptionText(C, FCaptionRect, y, true);
  }
  for (int32_t i = 0; i < 3; ++i) DrawButton(C, i);
}

// Glyph first, then the text, placed by Alignment within R.
void TbsSkinCustomListBox::DrawCaptionText(TCanvas* C, const TRect& R, int32_t Y, bool Skinned) {
  const String text = Caption();
  // Clamped to 1 so the glyph strip is never divided by zero.
  const int32_t num = IntMax(1, FNumGlyphs);
  const bool glyph = !FGlyph->Empty() && FGlyph->Width() > 0;
  // One glyph frame's width plus the spacing, reserved ahead of the text; it is zero when there is
  // no glyph.
  const int32_t glyphW = glyph ? Div(FGlyph->Width(), num) + FSpacing : 0;
  const int32_t w = C->TextWidth(text) + glyphW;
  const int32_t pad = Skinned ? 2 : 0;
  int32_t x = R.Left + pad;
  // Left alignment is the default; right and centre alignment replace x with the total width w.
  if (FAlignment == TAlignment::taRightJustify) x = R.Right - w - pad;
  if (FAlignment == TAlignment::taCenter) x = R.Left + pad + Div(RectWidth(R), 2) - Div(w, 2);
  if (glyph) {
    // The second frame of a two-frame strip is shown while disabled; otherwise the first.
    const int32_t index = !Enabled() && num == 2 ? 2 : 1;
    const int32_t gy = R.Top + Div(RectHeight(R), 2) - Div(FGlyph->Height() - (Skinned ? 0 : 1), 2);
    DrawStripGlyph(C, x, gy, FGlyph.get(), num, index);
  }
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  // The text starts after the glyph's reserved width and is clipped to R.
  C->TextRect(R, x + glyphW, Y, text);
}

void TbsSkinCustomListBox::DrawPlainButton(TCanvas* C, int32_t i) {
  const TCaptionButton& b = FButtons[i];
  // The pressed look needs the mouse still over the button. A held button the mouse has left is
  // drawn like an idle one.
  const bool down = b.Down && b.MouseIn;
  if (b.MouseIn) {
    C->Brush()->SetColor(down ? kPlainDownFill : kPlainHotFill);
    C->FillRect(b.R);
    C->Brush()->SetColor(clNavy);
    C->FrameRect(b.R);
  } else {
    C->Brush()->SetColor(clBtnFace);
    C->FillRect(b.R);
  }
  // Button 2 gets a check mark; buttons 0 and 1 get arrows of two different kinds.
  if (i == 2)
    DrawCheckMark(C, b.R.Left + 4, b.R.Top + 4, clBlack);
  else
    DrawArrow(C, b.R, clBlack, i == 0 ? 3 : 4);
}

void TbsSkinCustomListBox::DrawButton(TCanvas* C, int32_t i) {
  const TCaptionButton& b = FButtons[i];
  if (IsNullRect(b.R)) return;
  // With no skin index or no picture, every button is drawn plainly.
  if (FSkinIndex == -1 || FPicture == nullptr) {
    DrawPlainButton(C, i);
    return;
  }
  const TRect normal[3] = {FUpButtonRect, FDownButtonRect, FCheckButtonRect};
  const TRect hot[3] = {FActiveUpButtonRect, FActiveDownButtonRect, FActiveCheckButtonRect};
  const TRect pressed[3] = {FDownUpButtonRect, FDownDownButtonRect, FDownCheckButtonRect};
  // Hot and pressed rects are used as picture coordinates as they stand. If the chosen one is
  // empty, or the button is idle, the normal rect is used, shifted by the frame's origin in the
  // picture.
  TRect src = b.Down && b.MouseIn ? pressed[i] : (b.MouseIn ? hot[i] : TRect{});
  if (IsNullRect(src)) {
    src = normal[i];
    OffsetRect(src, FSkinRect.Left, FSkinRect.Top);
  }
  C->CopyRect(b.R, FPicture->Canvas(), src);
}

void TbsSkinCustomListBox::RedrawButton(int32_t i) {
  if (!HandleAllocated() || IsNullRect(FButtons[i].R)) return;
  // Skin data is refreshed first because this draws straight onto the control's canvas, outside
  // CreateControl*Image.
  GetSkinData();
  DrawButton(Canvas(), i);
}

// ---- Caption buttons ------------------------------------------------------------------

TNotifyEvent& TbsSkinCustomListBox::ButtonEvent(int32_t i) {
  // Returned by reference so callers can both test whether the event is assigned and fire it.
  return i == 0 ? OnUpButtonClick : (i == 1 ? OnDownButtonClick : OnCheckButtonClick);
}

void TbsSkinCustomListBox::TestActive(int32_t X, int32_t Y) {
  // In a skin that has neither up nor down button rects, hover tracking is skipped entirely.
  if (FSkinIndex != -1 && IsNullRect(FUpButtonRect) && IsNullRect(FDownButtonRect)) return;
  FOldActiveButton = FActiveButton;
  FActiveButton = -1;
  for (int32_t i = 0; i < 3; ++i)
    if (PtInRect(FButtons[i].R, TPoint{X, Y})) {
      FActiveButton = i;
      break;
    }
  // While a press has captured a button, no other button can become hot.
  if (FCaptureButton != -1 && FActiveButton != FCaptureButton) FActiveButton = -1;
  if (FActiveButton == FOldActiveButton) return;
  // The old button is left before the new one is entered, so at most one button is MouseIn from
  // hovering.
  if (FOldActiveButton != -1) ButtonLeave(FOldActiveButton);
  if (FActiveButton != -1) ButtonEnter(FActiveButton);
}

void TbsSkinCustomListBox::ButtonDown(int32_t i) {
  FButtons[i].MouseIn = true;
  FButtons[i].Down = true;
  RedrawButton(i);
  // A button with an assigned event never auto-repeats; its event fires on release from ButtonUp.
  if (ButtonEvent(i)) return;
  // Up steps with action 1 and down with action 2. The check button gets 0 and so never repeats.
  FRepeatAction = i == 0 ? 1 : (i == 1 ? 2 : 0);
  if (FRepeatAction == 0) return;
  // FWaitMode makes the first tick only switch the timer to the faster rate.
  FWaitMode = true;
  SetTimer(Handle(), kRepeatTimer, kFirstDelay, nullptr);
}

// The default action runs wherever the mouse was released; the event only
// over the button.
bool TbsSkinCustomListBox::ButtonUp(int32_t i) {
  TCaptionButton& b = FButtons[i];
  b.Down = false;
  // Releasing away from the button clears MouseIn, so the event is skipped and the default action
  // runs instead.
  if (i != FActiveButton) b.MouseIn = false;
  RedrawButton(i);
  const TNotifyEvent& event = ButtonEvent(i);
  // Returns FireEvent's result, so MouseUp skips the base handler when the event reports false.
  if (b.MouseIn && event) return FireEvent(event, this);
  const bool stands = Survives([&] {
    if (i == 0) StepItem(-1);
    if (i == 1) StepItem(1);
    if (i == 2) CheckButtonAction();
  });
  // The repeat is stopped only if the control still exists, since stopping it touches the window
  // handle.
  if (stands) StopRepeat();
  return stands;
}

// Goes through the inner list's Click, so the frame's ListBoxClick handling runs as for a real
// click.
void TbsSkinCustomListBox::CheckButtonAction() { FListBox->Click(); }

void TbsSkinCustomListBox::ButtonEnter(int32_t i) {
  FButtons[i].MouseIn = true;
  RedrawButton(i);
  // Re-entering a held repeating button resumes after 50 ms. If the first tick has not come yet,
  // FWaitMode is still set and that tick only switches to the 100 ms rate.
  if (FRepeatAction != 0 && FButtons[i].Down) SetTimer(Handle(), kRepeatTimer, kReenterDelay, nullptr);
}

void TbsSkinCustomListBox::ButtonLeave(int32_t i) {
  FButtons[i].MouseIn = false;
  RedrawButton(i);
  // Killing the timer pauses the repeat. FRepeatAction stays set so ButtonEnter can resume it.
  if (FRepeatAction != 0 && FButtons[i].Down) KillTimer(Handle(), kRepeatTimer);
}

void TbsSkinCustomListBox::StepItem(int32_t Delta) {
  const int32_t index = ItemIndex();
  // Clamped at both ends: up does nothing at item 0, and down does nothing on the last item. With
  // no selection (-1), down selects item 0.
  if (Delta < 0 && index > 0) SetItemIndex(index - 1);
  if (Delta > 0 && index < Items()->Count() - 1) SetItemIndex(index + 1);
}

void TbsSkinCustomListBox::StopRepeat() {
  // Guarded because the window may already be gone.
  if (HandleAllocated()) KillTimer(Handle(), kRepeatTimer);
  FRepeatAction = 0;
}

void TbsSkinCustomListBox::WMTimer(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  // The tick 500 ms after the press moves nothing; it installs the 100 ms timer, so the first step
  // comes at 600 ms.
  if (FWaitMode) {
    FWaitMode = false;
    SetTimer(Handle(), kRepeatTimer, kRepeatDelay, nullptr);
    return;
  }
  if (FRepeatAction == 1) StepItem(-1);
  if (FRepeatAction == 2) StepItem(1);
}

void TbsSkinCustomListBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (FCaptionMode) {
    TestActive(X, Y);
    if (FActiveButton != -1) {
      // The captured button is remembered so MouseUp releases it wherever the mouse is.
      FCaptureButton = FActiveButton;
      ButtonDown(FActiveButton);
    }
  }
  TbsSkinCustomControl::MouseDown(Button, Shift, X, Y);
}

void TbsSkinCustomListBox::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (FCaptionMode && FCaptureButton != -1) {
    const int32_t i = FCaptureButton;
    // Cleared before ButtonUp so the release handling already sees no capture.
    FCaptureButton = -1;
    // ButtonUp returns false when the action freed the control; the base handler must then not
    // run.
    if (!ButtonUp(i)) return;
  }
  TbsSkinCustomControl::MouseUp(Button, Shift, X, Y);
}

void TbsSkinCustomListBox::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  // Hover is tested only if the base handler left the control alive.
  if (Survives([&] { TbsSkinCustomControl::MouseMove(Shift, X, Y); }) && FCaptionMode) TestActive(X, Y);
}
