// TbsSkinMemo: the background behind the text, the frame and the text
// rectangle inside it.
#include <algorithm>

#include "platform/gui/windows.h"
#include "platform/vcl/messages.h"
#include "skin/controls/skinmemo.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"

bool TbsSkinMemo::ActiveLook() { return FMouseInside || (HandleAllocated() && Focused()); }

// Paints the background only when OwnBackground() is true; otherwise the base class handles the
// erase. The text is drawn over the new background straight away: WM_PAINT is sent with the same
// DC in wParam once the text rectangle is set. Result 1 marks the background as erased.
void TbsSkinMemo::WMEraseBkgnd(TMessage& Message) {
  if (!OwnBackground()) return TbsSkinMemoBase::Dispatch(Message);
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  GetSkinData();
  {
    // A temporary canvas wraps the message's DC. The handle is detached again before the canvas
    // goes out of scope, which leaves the DC with the sender of the message.
    TCanvas C;
    C.SetHandle(dc);
    PaintBackground(&C);
    C.SetHandle(nullptr);
  }
  SetTextRect();
  SendMessage(Handle(), WM_PAINT, WPARAM(dc), 0);
  Message.Result = 1;
}

void TbsSkinMemo::PaintBackground(TCanvas* C) {
  const int32_t W = ClientWidth(), H = ClientHeight();
  // With an empty client area nothing is drawn, so the rectangles below never get negative sizes.
  if (W <= 0 || H <= 0) return;
  const bool border = BorderStyle() == TBorderStyle::bsSingle;
  C->Brush()->SetStyle(TBrushStyle::bsSolid);
  // Without a skin description or picture, the control is filled with the window colour. With a
  // single border the fill is inset by 2 pixels, so the two one-pixel rings of PaintPlainFrame
  // stay visible.
  if (FIndex == -1 || FPicture == nullptr) {
    C->Brush()->SetColor(clWindow);
    C->FillRect(border ? TRect{2, 2, W - 2, H - 2} : TRect{0, 0, W, H});
    if (border) PaintPlainFrame(C);
    return;
  }
  // Skinned but without the picture background: a solid fill of Color() inside the frame, then the
  // skin frame over the edges.
  if (!FBitMapBG) {
    C->Brush()->SetColor(Color());
    C->FillRect(SkinFrameClient());
    if (border) PaintSkinFrame(C);
    return;
  }
  // The picture background is built at client size from the active or normal source rectangle. The
  // frame is drawn into the same bitmap, so both reach the screen in one Draw.
  TBitmap B;
  const TRect& src = ActiveLook() ? FActiveSkinRect : FSkinRect;
  BuildClientSkinImage(FSkinClientRect, TRect{0, 0, W, H}, &B, FPicture, src, W, H, FStretchEffect, FStretchType);
  if (border) PaintSkinFrame(B.Canvas());
  C->Draw(0, 0, &B);
}

// The client rectangle less the description's frame widths, never inverted.
TRect TbsSkinMemo::SkinFrameClient() {
  const int32_t W = ClientWidth(), H = ClientHeight();
  // Worked example: FSkinRect is 100x50, FSkinClientRect is {4,4,96,46} and the client is 200x80.
  // The right margin is 100-96=4 and the bottom margin is 50-46=4, so R = {4,4,196,76}.
  TRect R{FSkinClientRect.Left, FSkinClientRect.Top, W - (RectWidth(FSkinRect) - FSkinClientRect.Right),
          H - (RectHeight(FSkinRect) - FSkinClientRect.Bottom)};
  // A client narrower than the margins is clamped to zero size. Example: a client 5 wide gives
  // Right = 5-4 = 1, which is less than Left 4, so Right becomes 4.
  R.Right = std::max(R.Right, R.Left);
  R.Bottom = std::max(R.Bottom, R.Top);
  return R;
}

// Uses the control's full Width/Height: a shadow-coloured outer ring and a face-coloured inner
// ring, each one pixel wide.
void TbsSkinMemo::PaintPlainFrame(TCanvas* C) {
  const int32_t W = Width(), H = Height();
  C->Brush()->SetColor(clBtnShadow);
  C->FrameRect(TRect{0, 0, W, H});
  C->Brush()->SetColor(clBtnFace);
  C->FrameRect(TRect{1, 1, W - 1, H - 1});
}

void TbsSkinMemo::PaintSkinFrame(TCanvas* C) {
  const int32_t W = Width(), H = Height();
  // dW and dH are how far the control exceeds the description's rectangle. The right and bottom
  // anchors and the client rectangle's far edges move by them; the left and top ones stay.
  // Example: FSkinRect 100 wide and Width 160 give dW = 60, so an FRTPoint.X of 90 becomes 150.
  const int32_t dW = W - RectWidth(FSkinRect), dH = H - RectHeight(FSkinRect);
  const TPoint NRT{FRTPoint.X + dW, FRTPoint.Y};
  const TPoint NLB{FLBPoint.X, FLBPoint.Y + dH};
  const TPoint NRB{FRBPoint.X + dW, FRBPoint.Y + dH};
  const TRect NCR{FSkinClientRect.Left, FSkinClientRect.Top, FSkinClientRect.Right + dW, FSkinClientRect.Bottom + dH};
  const TRect& src = ActiveLook() ? FActiveSkinRect : FSkinRect;
  TBitmap left, top, right, bottom;
  BuildSkinBorderImages(FLTPoint, FRTPoint, FLBPoint, FRBPoint, FSkinClientRect, FLTPoint, NRT, NLB, NRB, NCR, &left,
                        &top, &right, &bottom, FPicture, src, W, H, FLeftStretch, FTopStretch, FRightStretch,
                        FBottomStretch);
  // The top part is drawn at the origin. The left and right parts start below it, the right one
  // flush with the right edge, and the bottom part sits flush with the bottom edge.
  C->Draw(0, 0, &top);
  C->Draw(0, top.Height(), &left);
  C->Draw(W - right.Width(), top.Height(), &right);
  C->Draw(0, H - bottom.Height(), &bottom);
}

// Inside the frame; given to the edit without a repaint.
void TbsSkinMemo::SetTextRect() {
  // EM_SETRECTNP needs the window, so nothing happens before the handle exists, and nothing
  // happens without a single border.
  if (BorderStyle() != TBorderStyle::bsSingle || !HandleAllocated()) return;
  TRect R = ClientRect();
  // Unskinned: fixed margins, with a left margin of 3 over a bitmap background and 6 otherwise.
  // Skinned: the description's client insets plus 1 pixel, or 3/2 pixels. Example: ClientRect
  // {0,0,200,80}, FSkinRect 100x50, FSkinClientRect {4,4,96,46} and FBitMapBG give {5, 5,
  // 200+96-100-3 = 193, 80+46-50-2 = 74}.
  if (FIndex == -1) {
    R = TRect{R.Left + (FBitMapBG ? 3 : 6), R.Top + 2, R.Right - 4, R.Bottom - 2};
  } else {
    const int32_t SW = RectWidth(FSkinRect), SH = RectHeight(FSkinRect);
    R = TRect{R.Left + FSkinClientRect.Left + (FBitMapBG ? 1 : 3), R.Top + FSkinClientRect.Top + (FBitMapBG ? 1 : 2),
              R.Right + FSkinClientRect.Right - SW - 3, R.Bottom + FSkinClientRect.Bottom - SH - 2};
  }
  // A memo smaller than its margins gets an empty rectangle, never an inverted one.
  R.Right = std::max(R.Right, R.Left);
  R.Bottom = std::max(R.Bottom, R.Top);
  // The edit scrolls to its caret on every new rectangle: an unchanged one
  // is not given again, so the bars and the wheel keep their scrolling.
  if (R == FTextRect) return;
  // The rectangle is stored before it is sent, so the next call compares against what the edit was
  // last given.
  FTextRect = R;
  Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&FTextRect));
}
