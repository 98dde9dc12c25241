/*
 * A skinned tool panel that can scroll its children horizontally with two arrow buttons kept in
 * the non-client area. Measure compares the rightmost visible child edge with the client width to
 * show or hide the buttons. WM_NCCALCSIZE then takes ScrollButtonWidth off each shown side, and
 * the hit-test, non-client mouse and timer handlers drive ScrollStep. Scrolling moves unaligned
 * children by the change in FScrollPos, and AdjustClientRect moves the aligned area by -FScrollPos
 * so aligned children follow. Image lists, Flat, captions and skin data are passed on to child
 * speed buttons. Handlers whose inherited calls may raise events wrap them in Survives and stop
 * when the bar is gone.
 */
#include "skin/controls/skintoolbar.h"

#include <algorithm>

#include "platform/rtl/arith.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/messages.h"
#include "skin/controls/skincontrolbar.h"
#include "skin/controls/skinspeedbutton.h"
#include "skin/controls/skinsplitter.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"

namespace {

// The scroll timer's ID on the bar's own window. StartScrollTimer kills it before setting it, so
// only one runs.
constexpr uintptr_t kScrollTimer = 1;

// A side of a rect: X measured from the skin rect's right edge kept there.
TPoint Grown(const TPoint& P, const TRect& SkinRect, int32_t W, int32_t H, bool GrowX, bool GrowY) {
  // For example, a right-top point at X 44 in a 50-wide skin rect grown to W 120 becomes 114,
  // still 6 from the right edge.
  return TPoint{GrowX ? W - (RectWidth(SkinRect) - P.X) : P.X, GrowY ? H - (RectHeight(SkinRect) - P.Y) : P.Y};
}

}  // namespace

// R is the state's source rect inside Picture. The corner points, measured on SkinRect, are moved
// to a W x H image. For example, a 30x20 skin with ClientRect {3,3,27,17} drawn at 18x40 gives NCR
// {3,3,15,37}.
void BuildButtonStateImage(TBitmap* B, TBitmap* Picture, const TbsDataSkinCustomControl& D, const TRect& R, int32_t W,
                           int32_t H) {
  const TRect& S = D.SkinRect;
  const TRect& CR = D.ClientRect;
  const TRect NCR{CR.Left, CR.Top, W - (RectWidth(S) - CR.Right), H - (RectHeight(S) - CR.Bottom)};
  B->SetSize(W, H);
  BuildSkinImage(D.LeftTopPoint, D.RightTopPoint, D.LeftBottomPoint, D.RightBottomPoint, CR, D.LeftTopPoint,
                 Grown(D.RightTopPoint, S, W, H, true, false), Grown(D.LeftBottomPoint, S, W, H, false, true),
                 Grown(D.RightBottomPoint, S, W, H, true, true), NCR, B, Picture, R, W, H, true, D.LeftStretch,
                 D.TopStretch, D.RightStretch, D.BottomStretch, D.StretchEffect, D.StretchType);
}

TbsSkinToolBar::TbsSkinToolBar(TComponent* AOwner) : TbsSkinPanel(AOwner) {
  FPaintInStrips = false;
  FSkinDataName = "toolpanel";
  // The bar starts 25 high and without a border.
  SetDefaultHeight(0);
  SetHeight(25);
  SetBorderStyle(TbsSkinBorderStyle::bvNone);
}

TbsSkinToolBar::~TbsSkinToolBar() = default;

void TbsSkinToolBar::Notification(TComponent* AComponent, TOperation Operation) {
  TbsSkinPanel::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  // Each removed image list is forgotten, so buttons stop reaching it.
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FHotImages) FHotImages = nullptr;
  if (AComponent == FDisabledImages) FDisabledImages = nullptr;
}

// ---- Properties ------------------------------------------------------------------------

void TbsSkinToolBar::SetImages(TCustomImageList* Value) {
  // Only a new main image list repaints the buttons; the hot and disabled lists are read at their
  // next paint.
  FImages = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  for (int32_t i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TbsSkinSpeedButton*>(Controls(i))) b->Invalidate();
}

void TbsSkinToolBar::SetHotImages(TCustomImageList* Value) {
  FHotImages = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TbsSkinToolBar::SetDisabledImages(TCustomImageList* Value) {
  FDisabledImages = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TbsSkinToolBar::SetScrollOffset(int32_t Value) {
  // Negative steps are ignored. Zero makes ScrollStep move a full client width.
  if (Value >= 0) FScrollOffset = Value;
}

void TbsSkinToolBar::SetScrollTimerInterval(int32_t Value) {
  // A timer interval must be positive, so other values are ignored.
  if (Value > 0) FScrollTimerInterval = Value;
}

void TbsSkinToolBar::SetFlat(bool Value) {
  FFlat = Value;
  for (int32_t i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TbsSkinSpeedButton*>(Controls(i))) b->SetFlat(Value);
}

void TbsSkinToolBar::SetShowCaptions(bool Value) {
  if (Value == FShowCaptions) return;
  FShowCaptions = Value;
  // Button captions follow only with FAutoShowHideCaptions. The bar's width switches only when
  // both stored widths are non-zero.
  if (FAutoShowHideCaptions)
    for (int32_t i = 0; i < ControlCount(); ++i)
      if (auto* b = dynamic_cast<TbsSkinSpeedButton*>(Controls(i))) b->SetShowCaption(Value);
  if (FWidthWithCaptions != 0 && FWidthWithoutCaptions != 0)
    SetWidth(Value ? FWidthWithCaptions : FWidthWithoutCaptions);
}

// ---- Skin ------------------------------------------------------------------------------

void TbsSkinToolBar::GetSkinData() {
  TbsSkinPanel::GetSkinData();
  // Cleared on every refresh, so a skin without a "resizebutton" description, or with one of
  // another kind, makes DrawScrollButton use its plain drawing.
  FButtonDescription = nullptr;
  if (FSkinIndex == -1) return;
  const int32_t i = SkinDescriptionIndex(FSkinData, "resizebutton");
  if (i != -1)
    FButtonDescription = dynamic_cast<TbsDataSkinButtonControl*>(FSkinData->ControlDescriptions[size_t(i)].get());
}

void TbsSkinToolBar::SetSkinData(TbsSkinData* Value) {
  TbsSkinPanel::SetSkinData(Value);
  for (int32_t i = 0; i < ControlCount(); ++i) {
    if (auto* b = dynamic_cast<TbsSkinSpeedButton*>(Controls(i))) b->SetSkinData(Value);
    if (auto* v = dynamic_cast<TbsSkinBevel*>(Controls(i))) v->SetSkinData(Value);
  }
}

// With the scroll buttons showing, a three-part bar is filled with its
// middle only: the caps would sit under the buttons.
void TbsSkinToolBar::CreateControlSkinImage(TBitmap* B) {
  if (!ScrollButtonsShown() || FResizeMode != 2) {
    TbsSkinPanel::CreateControlSkinImage(B);
    return;
  }
  // The left cap ends at FLeftTop.X, and the right cap spans from FRightTop.X to the skin rect's
  // right edge; only what lies between is stretched.
  BuildHSkinImageMiddle(FLeftTop.X, RectWidth(FSkinRect) - FRightTop.X, B, FPicture, FSkinRect, B->Width(), B->Height(),
                        FStretchEffect);
}

// ---- Layout ----------------------------------------------------------------------------

void TbsSkinToolBar::AdjustClientRect(TRect& Rect) {
  TbsSkinPanel::AdjustClientRect(Rect);
  // Nothing changes while no scroll button shows.
  if (!((FCanScroll && FScrollButtons[0].Visible) || FScrollButtons[1].Visible)) return;
  const int32_t cw = ClientWidth(), ch = ClientHeight();
  int32_t top = Rect.Top, bottom = Rect.Bottom;
  // Without a description, and at design time, one pixel is kept above and below. Otherwise the
  // sized client rect gives the height, except for a borderless bar with FResizeMode 1, which
  // keeps the inherited values.
  if (FSkinIndex == -1 || Designing()) {
    top = 1;
    bottom = ch - 1;
  } else if (!(BorderStyle() == TbsSkinBorderStyle::bvNone && FResizeMode == 1)) {
    top = FSizedClientRect.Top;
    bottom = FSizedClientRect.Bottom;
  }
  // The area starts at -FScrollPos and spans the wider of content and client. For example,
  // FScrollPos 40, FContentWidth 500 and client width 300 give {-40, top, 460, bottom}.
  Rect = TRect{-FScrollPos, top, -FScrollPos + std::max(FContentWidth, cw), bottom};
}

// Skinned children centre themselves in their own SetBounds.
void TbsSkinToolBar::CentreChildren() {
  if (!HandleAllocated() || !FAdjustControls) return;
  const TRect R = GetAdjustedClientRect(this);
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (dynamic_cast<TbsSkinControl*>(c) != nullptr || dynamic_cast<TbsGraphicSkinControl*>(c) != nullptr) continue;
    if (c->Align() != TAlign::alNone) continue;
    // Only unaligned children that are not skinned are centred here. For example, a 21-high area
    // starting at 2 and a 16-high child put the child at 2+10-8=4.
    c->SetTop(R.Top + Div(RectHeight(R), 2) - Div(c->Height(), 2));
  }
}

void TbsSkinToolBar::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // The growth is known before the move so that the measuring on the window
  // change already pulls scrolled content back.
  const int32_t oldWidth = Width();
  // Growth counts only when the bar widens from a non-zero width: 200 to 260 gives 60, and
  // shrinking gives 0.
  if (FCanScroll) FGrowth = oldWidth != 0 && AWidth > oldWidth ? AWidth - oldWidth : 0;
  // Its own or a child's OnResize may free the bar.
  if (!Survives([&] { TbsSkinPanel::SetBounds(ALeft, ATop, AWidth, AHeight); })) return;
  if (FAdjustControls)
    for (int32_t i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      // Each child's own bounds are applied again, so skinned children centre themselves in the
      // new height.
      if (!Survives([c] { c->SetBounds(c->Left(), c->Top(), c->Width(), c->Height()); })) return;
    }
  if (!FCanScroll) return;
  // Aligned bars are measured here; unaligned ones are measured in WMWindowPosChanged.
  if (Align() != TAlign::alNone) Measure();
  CentreChildren();
}

// ---- Scrolling -------------------------------------------------------------------------

void TbsSkinToolBar::MoveChildren(int32_t DX) {
  // A positive DX moves children right. Aligned children are left to AdjustClientRect.
  if (DX == 0) return;
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->Align() == TAlign::alNone) c->SetLeft(c->Left() + DX);
  }
}

void TbsSkinToolBar::Measure() {
  // FMeasuring stops re-entry. ShowScrollButtons sends a frame change whose WM_WINDOWPOSCHANGED
  // would otherwise call Measure again from inside itself.
  if (!FCanScroll || Width() == 0 || FMeasuring) return;
  FMeasuring = true;
  int32_t A = 0;
  for (int32_t i = 0; i < ControlCount(); ++i)
    if (Controls(i)->Visible()) A = std::max(A, Controls(i)->Left() + Controls(i)->Width());
  if (A + FScrollPos > ClientWidth()) {
    ShowScrollButtons(true);
    const int32_t cw = ClientWidth();
    const int32_t E = A + FScrollPos - 1;
    // The bar grew while scrolled and the content end now lies inside it, so children move right
    // by the growth, capped at FScrollPos. For example, FScrollPos 30 and growth 60 move them 30
    // and leave FScrollPos at 0.
    if (FScrollPos > 0 && A < cw && FGrowth > 0) {
      FGrowth = std::min(FGrowth, FScrollPos);
      MoveChildren(FGrowth);
      FScrollPos -= FGrowth;
    } else if (FGrowth == 0 && E < FContentWidth && FScrollPos > 0 && A < cw) {
      FScrollPos += A - cw;
      MoveChildren(cw - A);
    }
    // E is the content's last pixel column, which is why ScrollStep's upper bound adds 1.
    FContentWidth = E;
    FViewWidth = cw;
    FGrowth = 0;
    FLastScrollPos = FScrollPos;
  } else {
    // When everything fits, children return to their unscrolled places and all scroll state is
    // reset.
    if (FScrollPos > 0) MoveChildren(FScrollPos);
    FGrowth = FContentWidth = FScrollPos = FViewWidth = FLastScrollPos = 0;
    ShowScrollButtons(false);
  }
  FMeasuring = false;
}

// The frame change makes the window compute its non-client area again,
// without re-creating the children's windows. Inside a cool bar it is left
// out: the rebar sizes its bands' windows, which computes their frames.
void TbsSkinToolBar::ShowScrollButtons(bool Value) {
  if (FScrollButtons[0].Visible == Value && FScrollButtons[1].Visible == Value) return;
  // Both buttons lose their pressed and hover state and share the new visibility. Their rects are
  // full-height strips at each end, in window coordinates.
  for (TScrollButton& b : FScrollButtons) b = TScrollButton{TRect{}, false, false, Value};
  FScrollButtons[0].R = TRect{0, 0, ScrollButtonWidth, Height()};
  FScrollButtons[1].R = TRect{Width() - ScrollButtonWidth, 0, Width(), Height()};
  // Hiding the buttons also ends any scrolling in progress.
  if (!Value) StopScrollTimer();
  if (HandleAllocated() && dynamic_cast<TbsSkinCoolBar*>(Parent()) == nullptr)
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  Realign();
  Invalidate();
}

void TbsSkinToolBar::ScrollStep(int32_t Mode) {
  // Mode 2 scrolls right and mode 1 scrolls left; any other mode only checks whether the position
  // changed. For example, content end 499, view 300, position 150 and step 100 give min(250, 200)
  // = 200.
  const int32_t S = FScrollOffset != 0 ? FScrollOffset : ClientWidth();
  if (Mode == 2)
    FScrollPos = std::min(FScrollPos + S, FContentWidth - FViewWidth + 1);
  else if (Mode == 1)
    FScrollPos = std::max(FScrollPos - S, 0);
  // At either end nothing moves and the timer stops, which ends a hold or hover scroll.
  if (FScrollPos == FLastScrollPos) {
    StopScrollTimer();
    return;
  }
  // Children move by the difference from the last position, so repeated steps never add up twice.
  MoveChildren(FLastScrollPos - FScrollPos);
  FLastScrollPos = FScrollPos;
  Realign();
  Repaint();
}

void TbsSkinToolBar::StartScrollTimer(int32_t Mode) {
  FScrollMode = Mode;
  // Killing before setting restarts the interval instead of leaving a second timer.
  KillTimer(Handle(), kScrollTimer);
  SetTimer(Handle(), kScrollTimer, uint32_t(FScrollTimerInterval), nullptr);
}

void TbsSkinToolBar::StopScrollTimer() {
  if (HandleAllocated()) KillTimer(Handle(), kScrollTimer);
}

void TbsSkinToolBar::ClearHotButtons() {
  // Without a hot button nothing is repainted.
  if (!FScrollButtons[0].MouseIn && !FScrollButtons[1].MouseIn) return;
  for (TScrollButton& b : FScrollButtons) b.MouseIn = false;
  // Any hover or hold scrolling stops once neither button is hot.
  if (FScrollMode != 0) {
    StopScrollTimer();
    FScrollMode = 0;
  }
  PaintScrollButtons();
}

// ---- Non-client scroll buttons ------------------------------------------------------------

int32_t TbsSkinToolBar::ButtonOfHit(WPARAM Hit) {
  // These are the hit codes WMNCHitTest puts on the two strips.
  if (Hit == WPARAM(HTSCROLLLEFT)) return 0;
  if (Hit == WPARAM(HTSCROLLRIGHT)) return 1;
  return -1;
}

void TbsSkinToolBar::DrawScrollButton(TCanvas* C, int32_t Index) {
  const TScrollButton& sb = FScrollButtons[Index];
  const int32_t w = RectWidth(sb.R), h = RectHeight(sb.R);
  if (w <= 0 || h <= 0) return;
  // A button looks pressed while held under the pointer, or while merely hovered when FHotScroll
  // makes hovering scroll.
  const bool pressed = (sb.Down && sb.MouseIn) || (sb.MouseIn && FHotScroll);
  TBitmap B;
  B.SetSize(w, h);
  TColor arrow = clBtnText;
  TBitmap* picture = FButtonDescription ? SkinActivePicture(FSkinData, FButtonDescription->PictureIndex) : nullptr;
  if (picture != nullptr) {
    const TbsDataSkinButtonControl& D = *FButtonDescription;
    TRect R = D.SkinRect;
    arrow = D.FontColor;
    // A down state needs the pointer still over the button. An empty state rect falls back to the
    // normal skin rect and its colour.
    if (pressed && !IsNullRect(D.DownSkinRect)) {
      R = D.DownSkinRect;
      arrow = D.DownFontColor;
    } else if (sb.MouseIn && !IsNullRect(D.ActiveSkinRect)) {
      R = D.ActiveSkinRect;
      arrow = D.ActiveFontColor;
    }
    BuildButtonStateImage(&B, picture, D, R, w, h);
  } else {
    // Without a button skin, frame and fill are picked by pressed and hover state.
    const TColor frame = sb.MouseIn || pressed ? TColor(0x800000) : clBtnShadow;
    const TColor fill = pressed ? TColor(0xB59385) : sb.MouseIn ? TColor(0xD2BDB6) : clBtnFace;
    B.Canvas()->Brush()->SetColor(fill);
    B.Canvas()->FillRect(TRect{0, 0, w, h});
    B.Canvas()->Brush()->SetColor(frame);
    B.Canvas()->FrameRect(TRect{0, 0, w, h});
  }
  // The arrow direction code is 1 for the left button and 2 for the right.
  DrawArrow(B.Canvas(), TRect{0, 0, w, h}, arrow, Index == 0 ? 1 : 2);
  C->Draw(sb.R.Left, sb.R.Top, &B);
}

void TbsSkinToolBar::PaintScrollButtons() {
  if (!HandleAllocated() || !ScrollButtonsShown()) return;
  GetSkinData();
  // The buttons lie outside the client area, so they are drawn on the window DC. The canvas is
  // detached before the DC is released.
  HDC dc = GetWindowDC(Handle());
  TCanvas c;
  c.SetHandle(dc);
  for (int32_t i = 0; i < 2; ++i)
    if (FScrollButtons[i].Visible) DrawScrollButton(&c, i);
  c.SetHandle(nullptr);
  ReleaseDC(Handle(), dc);
}

void TbsSkinToolBar::WMNCCalcSize(TMessage& Message) {
  // Without scrolling, the panel's own non-client calculation is used unchanged.
  if (!FCanScroll) {
    TbsSkinPanel::Dispatch(Message);
    return;
  }
  GetSkinData();
  auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam);
  // With WParam set, the first rect of the parameter block is the one to adjust; otherwise LParam
  // points at a single rect.
  TRect* rect = Message.WParam ? &params->rgrc[0] : reinterpret_cast<TRect*>(Message.LParam);
  if (FScrollButtons[0].Visible) rect->Left += ScrollButtonWidth;
  if (FScrollButtons[1].Visible) rect->Right -= ScrollButtonWidth;
  // While FCanScroll is set the inherited calculation is skipped, and only the button strips are
  // taken off.
  Message.Result = 0;
}

void TbsSkinToolBar::WMNCPaint(TMessage& Message) {
  TbsSkinPanel::Dispatch(Message);
  // The buttons are painted after the panel's frame so they stay on top of it.
  PaintScrollButtons();
}

void TbsSkinToolBar::WMSize(TMessage& Message) {
  if (!Survives([&] { TbsSkinPanel::Dispatch(Message); }) || !ScrollButtonsShown()) return;
  // The strips follow the new width and height.
  FScrollButtons[0].R = TRect{0, 0, ScrollButtonWidth, Height()};
  FScrollButtons[1].R = TRect{Width() - ScrollButtonWidth, 0, Width(), Height()};
  PaintScrollButtons();
}

void TbsSkinToolBar::WMNCHitTest(TMessage& Message) {
  TbsSkinPanel::Dispatch(Message);
  if (!FCanScroll || Designing()) return;
  // Points left of the client area hit the left button, and points at or past the client width hit
  // the right one, each only while that button shows.
  const TPoint p = ScreenToClient(LParamToPoint(Message.LParam));
  if (p.X < 0 && FScrollButtons[0].Visible)
    Message.Result = HTSCROLLLEFT;
  else if (p.X >= ClientWidth() && FScrollButtons[1].Visible)
    Message.Result = HTSCROLLRIGHT;
}

void TbsSkinToolBar::WMSetCursor(TMessage& Message) {
  const int32_t hit = LOWORD(uintptr_t(Message.LParam));
  if (hit == HTSCROLLLEFT || hit == HTSCROLLRIGHT)
    Message.LParam = MAKELPARAM(HTCLIENT, HIWORD(uintptr_t(Message.LParam)));
  TbsSkinPanel::Dispatch(Message);
}

void TbsSkinToolBar::WMNCMouseMove(TMessage& Message) {
  const int32_t b = ButtonOfHit(Message.WParam);
  if (b < 0 || !FCanScroll) {
    TbsSkinPanel::Dispatch(Message);
    return;
  }
  // A move over the already hot button changes nothing, so there is no repaint on every move.
  if (FScrollButtons[b].MouseIn && !FScrollButtons[1 - b].MouseIn) return;
  FScrollButtons[b].MouseIn = true;
  FScrollButtons[1 - b].MouseIn = false;
  PaintScrollButtons();
  // With FHotScroll, hovering alone starts scrolling toward that side.
  if (FHotScroll) StartScrollTimer(b + 1);
}

void TbsSkinToolBar::WMNCLButtonDown(TMessage& Message) {
  const int32_t b = ButtonOfHit(Message.WParam);
  if (b < 0 || !FCanScroll) {
    TbsSkinPanel::Dispatch(Message);
    return;
  }
  FScrollButtons[b].Down = true;
  FScrollButtons[b].MouseIn = true;
  PaintScrollButtons();
  // Holding the button scrolls on each tick of the timer.
  StartScrollTimer(b + 1);
}

void TbsSkinToolBar::WMNCLButtonUp(TMessage& Message) {
  const int32_t b = ButtonOfHit(Message.WParam);
  if (b < 0 || !FCanScroll) {
    TbsSkinPanel::Dispatch(Message);
    return;
  }
  FScrollButtons[b].Down = false;
  PaintScrollButtons();
  StopScrollTimer();
  FScrollMode = 0;
  // Releasing takes one more step at once, so a quick click scrolls even if no tick came.
  ScrollStep(b + 1);
}

// Here rather than in Dispatch: moves over window-less children are handed
// to them before Dispatch runs.
void TbsSkinToolBar::WndProc(TMessage& Message) {
  if (Message.Msg == WM_MOUSEMOVE) ClearHotButtons();
  TbsSkinPanel::WndProc(Message);
}

void TbsSkinToolBar::CMMouseLeave(TMessage& Message) {
  if (!Survives([&] { TbsSkinPanel::Dispatch(Message); })) return;
  TPoint p;
  GetCursorPos(&p);
  // Hover stays while the cursor is still over the bar's window, its button strips included; it is
  // cleared only once the cursor is over another window.
  if (HandleAllocated() && WindowFromPoint(p) != Handle()) ClearHotButtons();
}

void TbsSkinToolBar::WMTimer(TMessage& Message) {
  TbsSkinPanel::Dispatch(Message);
  // Only this bar's scroll timer with an active mode steps.
  if (Message.WParam == kScrollTimer && FScrollMode != 0) ScrollStep(FScrollMode);
}

void TbsSkinToolBar::WMWindowPosChanging(TMessage& Message) {
  TbsSkinPanel::Dispatch(Message);
  // Children are centred while the move is still pending.
  CentreChildren();
}

void TbsSkinToolBar::WMWindowPosChanged(TMessage& Message) {
  TbsSkinPanel::Dispatch(Message);
  // Unaligned bars are measured after each move; aligned ones are measured in SetBounds.
  if (Align() == TAlign::alNone && HandleAllocated()) Measure();
}

void TbsSkinToolBar::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETCURSOR: WMSetCursor(Message); break;
    case WM_WINDOWPOSCHANGING: WMWindowPosChanging(Message); break;
    case WM_WINDOWPOSCHANGED: WMWindowPosChanged(Message); break;
    case WM_SIZE: WMSize(Message); break;
    case WM_NCCALCSIZE: WMNCCalcSize(Message); break;
    case WM_NCPAINT: WMNCPaint(Message); break;
    case WM_NCHITTEST: WMNCHitTest(Message); break;
    case WM_NCMOUSEMOVE: WMNCMouseMove(Message); break;
    case WM_NCLBUTTONDOWN:
    // Double clicks count as presses, so fast clicks each scroll.
    case WM_NCLBUTTONDBLCLK: WMNCLButtonDown(Message); break;
    case WM_NCLBUTTONUP: WMNCLButtonUp(Message); break;
    case CM_MOUSELEAVE: CMMouseLeave(Message); break;
    case WM_TIMER: WMTimer(Message); break;
    default: TbsSkinPanel::Dispatch(Message); break;
  }
}
