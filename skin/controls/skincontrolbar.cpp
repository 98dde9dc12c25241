/*
 * Paints the skin's "controlbar" look for two band containers. TbsBandBarLook holds a copy of the
 * skin description and its pictures. Each bar calls GetSkinData, which rereads that description,
 * before it paints or answers a frame message, so the look follows the current skin data. Both
 * bars send WM_NCCALCSIZE, WM_NCPAINT and WM_SKIN_PAINTFRAME through FrameMessage, which insets
 * the client area and draws the stretched frame when SkinBevel is set. The control bar paints its
 * background and one framed strip per visible child in Paint, while the cool bar builds its
 * background and band headers off-screen in WM_PAINT.
 */
#include "skin/controls/skincontrolbar.h"

#include <algorithm>

#include "platform/gui/dcscope.h"
#include "platform/gui/gdi.h"
#include "platform/gui/text.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/drawframe.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/messages.h"
#include "skin/controls/skinpanel.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/data/skinmessages.h"

namespace {

// The four border pieces that BuildSkinBorderImages cuts out; DrawStrips places them by their own
// widths and heights.
struct TStrips {
  TBitmap Left, Top, Right, Bottom;
};

// The four frame strips round Frame: the top at its top-left, the sides
// below it, the bottom along its lower edge.
void DrawStrips(TCanvas* C, TStrips& S, const TRect& Frame, bool Transparent, TColor TransparentColor) {
  // Transparency uses one fixed key colour, so pixels of TransparentColor in any strip let what is
  // already on the canvas show through.
  if (Transparent)
    for (TBitmap* b : {&S.Left, &S.Top, &S.Right, &S.Bottom}) {
      b->SetTransparentMode(TTransparentMode::tmFixed);
      b->SetTransparentColor(TransparentColor);
      b->SetTransparent(true);
    }
  // The side strips start below the top strip so they do not repeat its rows; the bottom strip is
  // drawn last, so it covers a side strip wherever the two overlap.
  C->Draw(Frame.Left, Frame.Top, &S.Top);
  C->Draw(Frame.Left, Frame.Top + S.Top.Height(), &S.Left);
  C->Draw(Frame.Right - S.Right.Width(), Frame.Top + S.Top.Height(), &S.Right);
  C->Draw(Frame.Left, Frame.Bottom - S.Bottom.Height(), &S.Bottom);
}

}  // namespace

// ---- The shared look ---------------------------------------------------------------------

void TbsBandBarLook::Read(TbsSkinData* SkinData, const String& Name) {
  // The look is reset before every lookup, so a failed lookup never leaves an earlier skin's
  // pictures behind.
  FSkinData = SkinData;
  FIndex = SkinDescriptionIndex(SkinData, Name);
  FPicture = FBGPicture = nullptr;
  if (FIndex == -1) return;
  // The description must be of the control bar kind; any other kind at that index counts as not
  // found.
  auto* D = dynamic_cast<TbsDataSkinControlBar*>(SkinData->ControlDescriptions[size_t(FIndex)].get());
  if (D == nullptr) {
    FIndex = -1;
    return;
  }
  // FD keeps its own copy of the description, so edits to the skin's description take effect only
  // at the next Read.
  FD = *D;
  FPicture = SkinActivePicture(SkinData, D->PictureIndex);
  FBGPicture = SkinActivePicture(SkinData, D->BGPictureIndex);
}

// Insets window rectangle R by the description's margins. The left and top margins are
// ClientRect.Left and ClientRect.Top; the right and bottom margins are whatever the skin rectangle
// extends beyond ClientRect.Right and ClientRect.Bottom. For a 100 x 50 skin with ClientRect {3,
// 3, 97, 47}, a 120 x 50 window becomes {3, 3, 117, 47}.
void TbsBandBarLook::CalcClientRect(TRect& R) const {
  const TRect& CL = FD.ClientRect;
  R = TRect{R.Left + CL.Left, R.Top + CL.Top, R.Right + CL.Right - RectWidth(FD.SkinRect),
            R.Bottom + CL.Bottom - RectHeight(FD.SkinRect)};
  // A window smaller than its margins would get a negative size, so these clamps leave an empty
  // rectangle instead. With the margins above, a 4 x 4 window gets right = 4 + 97 - 100 = 1, which
  // is clamped to 3.
  R.Right = std::max(R.Right, R.Left);
  R.Bottom = std::max(R.Bottom, R.Top);
}

// Returns true when it answered Message itself and set Result; the skinned state is checked only
// for the two non-client messages.
bool TbsBandBarLook::FrameMessage(TWinControl* Bar, bool SkinBevel, TMessage& Message) const {
  switch (Message.Msg) {
    case WM_SKIN_PAINTFRAME:
      // Only the agreed mark in LParam gets an answer; any other value goes to the inherited
      // handler. WParam carries the target DC, which is painted only when it is non-zero and the
      // bar has a bevel, yet the mark is returned either way.
      if (Message.LParam != bsSkinPaintAnswer) return false;
      if (Message.WParam != 0 && SkinBevel)
        PaintFrame(reinterpret_cast<HDC>(Message.WParam), Bar->Width(), Bar->Height());
      Message.Result = bsSkinPaintAnswer;
      return true;
    case WM_NCCALCSIZE:
      if (!Skinned()) return false;
      if (SkinBevel) {
        // With WParam non-zero, LParam points to NCCALCSIZE_PARAMS and rgrc[0] becomes the client
        // rectangle; with WParam zero, it points to a single rectangle.
        auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam);
        CalcClientRect(Message.WParam != 0 ? params->rgrc[0] : *reinterpret_cast<TRect*>(Message.LParam));
      }
      // Without SkinBevel the rectangle is left as passed, so the client area covers the whole
      // window and the inherited border calculation never runs.
      Message.Result = 0;
      return true;
    case WM_NCPAINT:
      if (!Skinned()) return false;
      if (SkinBevel) {
        // The window DC uses window coordinates, which PaintFrame expects, and it is released
        // right after painting.
        HDC dc = GetWindowDC(Bar->Handle());
        PaintFrame(dc, Bar->Width(), Bar->Height());
        ReleaseDC(Bar->Handle(), dc);
      }
      Message.Result = 0;
      return true;
    default: return false;
  }
}

void TbsBandBarLook::Resized(TWinControl* Bar, bool SkinBevel) const {
  if (!Skinned()) return;
  // The frame is repainted at the new size before this returns.
  if (SkinBevel) SendMessage(Bar->Handle(), WM_NCPAINT, 0, 0);
  // A stretched background changes with the bar's size, so the children are notified.
  if (FD.StretchEffect) BroadcastSkinParentChanged(Bar);
}

void TbsBandBarLook::PaintFrame(HDC DC, int32_t W, int32_t H) const {
  if (!Skinned() || FPicture == nullptr) return;
  // dW and dH are how far the window outgrows the skin rectangle. The right and bottom corner
  // points and the client rectangle move by these amounts, while the left-top point stays fixed.
  // With a 100-pixel-wide skin in a 160-pixel window, dW is 60, so a RightTopPoint.X of 90 becomes
  // 150.
  const int32_t dW = W - RectWidth(FD.SkinRect), dH = H - RectHeight(FD.SkinRect);
  const TPoint NRT{FD.RightTopPoint.X + dW, FD.RightTopPoint.Y};
  const TPoint NLB{FD.LeftBottomPoint.X, FD.LeftBottomPoint.Y + dH};
  const TPoint NRB{FD.RightBottomPoint.X + dW, FD.RightBottomPoint.Y + dH};
  const TRect NCR{FD.ClientRect.Left, FD.ClientRect.Top, FD.ClientRect.Right + dW, FD.ClientRect.Bottom + dH};
  TStrips S;
  BuildSkinBorderImages(FD.LeftTopPoint, FD.RightTopPoint, FD.LeftBottomPoint, FD.RightBottomPoint, FD.ClientRect,
                        FD.LeftTopPoint, NRT, NLB, NRB, NCR, &S.Left, &S.Top, &S.Right, &S.Bottom, FPicture,
                        FD.SkinRect, W, H, FD.LeftStretch, FD.TopStretch, FD.RightStretch, FD.BottomStretch);
  // Excluding the client part keeps the strips out of the client area, which is why a caller's
  // client pixels stay untouched under WM_SKIN_PAINTFRAME.
  auto saved = SavedDCScope(DC);
  if (!IsRectEmpty(NCR)) ExcludeClipRect(DC, NCR.Left, NCR.Top, NCR.Right, NCR.Bottom);
  TCanvas C;
  // The canvas borrows DC and hands it back before returning, so the caller keeps ownership.
  C.SetHandle(DC);
  DrawStrips(&C, S, TRect{0, 0, W, H}, false, 0);
  C.SetHandle(nullptr);
}

// Three sources in order: the separate background picture, drawn from its whole size over Area;
// then the client part of the main picture when the description has one; otherwise a solid
// button-face fill.
void TbsBandBarLook::PaintBackground(TCanvas* C, const TRect& Area) const {
  if (FBGPicture != nullptr) {
    FillSkinPart(C, FBGPicture, TRect{0, 0, FBGPicture->Width(), FBGPicture->Height()}, Area, FD.StretchEffect,
                 FD.StretchType);
  } else if (FPicture != nullptr && !IsRectEmpty(FD.ClientRect)) {
    TbsPanelFrame::DrawClientPart(C, FPicture, FD.SkinRect, FD.ClientRect, Area, FD.StretchEffect, FD.StretchType);
  } else {
    C->Brush()->SetStyle(TBrushStyle::bsSolid);
    C->Brush()->SetColor(FSkinData->SkinColors.CBtnFace);
    C->FillRect(Area);
  }
}

// The band picture keeps an 11-pixel grabber strip at its left and 2-pixel
// edges elsewhere, whatever the band's size.
void TbsBandBarLook::PaintBandFrame(TCanvas* C, const TRect& Band) const {
  // A null ItemRect means the skin has no band picture, so the band gets no frame.
  if (FPicture == nullptr || IsNullRect(FD.ItemRect)) return;
  const int32_t IW = RectWidth(FD.ItemRect), IH = RectHeight(FD.ItemRect);
  const int32_t W = RectWidth(Band), H = RectHeight(Band);
  const int32_t o1 = FD.ItemOffset1, o2 = FD.ItemOffset2;
  const bool s = FD.ItemStretchEffect;
  TStrips S;
  // Source points lie in the IW x IH ItemRect picture and target points on the W x H band, both
  // with the same fixed insets: 11 at the left, 2 or 3 elsewhere, and ItemOffset1/2 from top and
  // bottom on the left side. A 93 x 24 band gets right corners at (90, 3) and (90, 21) and a
  // middle of {11, 2, 91, 22}.
  BuildSkinBorderImages(TPoint{12, o1}, TPoint{IW - 3, 3}, TPoint{12, IH - o2}, TPoint{IW - 3, IH - 3},
                        TRect{11, 2, IW - 2, IH - 2}, TPoint{12, o1}, TPoint{W - 3, 3}, TPoint{12, H - o2},
                        TPoint{W - 3, H - 3}, TRect{11, 2, W - 2, H - 2}, &S.Left, &S.Top, &S.Right, &S.Bottom,
                        FPicture, FD.ItemRect, W, H, s, s, s, s);
  // Band itself serves as the frame, so the strips land at the band's own position on the canvas.
  DrawStrips(C, S, Band, FD.ItemTransparent, FD.ItemTransparentColor);
}

void TbsBandBarLook::PaintGrip(TCanvas* C, const TRect& Strip, bool Vertical) const {
  const int32_t W = RectWidth(Strip), H = RectHeight(Strip);
  // The grip picture is used only when the skin has both grip rectangles, whichever orientation is
  // needed.
  if (FPicture != nullptr && !IsNullRect(FD.HGripRect) && !IsNullRect(FD.VGripRect)) {
    TBitmap B;
    // A vertical bar's strip is wide and short, so its grip is cut from HGripRect; a horizontal
    // bar uses VGripRect.
    if (Vertical)
      BuildHSkinImage(FD.GripOffset1, FD.GripOffset2, &B, FPicture, FD.HGripRect, W, H, FD.ItemStretchEffect);
    else
      BuildVSkinImage(FD.GripOffset1, FD.GripOffset2, &B, FPicture, FD.VGripRect, W, H, FD.ItemStretchEffect);
    if (FD.GripTransparent) {
      B.SetTransparentMode(TTransparentMode::tmFixed);
      B.SetTransparentColor(FD.GripTransparentColor);
      B.SetTransparent(true);
    }
    C->Draw(Strip.Left, Strip.Top, &B);
    return;
  }
  const TColor light = FSkinData->SkinColors.CBtnHighLight, dark = FSkinData->SkinColors.CBtnShadow;
  const TRect& S = Strip;
  // Fallback: two raised lines, each 2 pixels thick, at offsets 1 and 3 into Strip, so pixels 1 to
  // 4 run light, dark, light, dark across it.
  for (int32_t k = 0; k < 2; ++k) {
    TRect line = Vertical ? TRect{S.Left, S.Top + 1 + 2 * k, S.Right, S.Top + 3 + 2 * k}
                          : TRect{S.Left + 1 + 2 * k, S.Top, S.Left + 3 + 2 * k, S.Bottom};
    Frame3D(C, line, light, dark, 1);
  }
}

// ---- The control bar ---------------------------------------------------------------------

TbsSkinControlBar::TbsSkinControlBar(TComponent* AOwner) : TCustomControlBar(AOwner) {}

void TbsSkinControlBar::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControlBar::Notification(AComponent, Operation);
  // Drops the skin pointer when that component is removed, so no later paint reads it.
  if (Operation == TOperation::opRemove && AComponent == FSkinData) FSkinData = nullptr;
}

void TbsSkinControlBar::CreateParams(TCreateParams& Params) {
  TCustomControlBar::CreateParams(Params);
  // With the standard border and sunken edge removed, the only frame the bar shows is the skinned
  // one in the non-client area.
  Params.Style &= ~WS_BORDER;
  Params.ExStyle &= ~WS_EX_CLIENTEDGE;
}

void TbsSkinControlBar::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkinData, Value);
  ChangeSkinData();
}

// The frame is part of the window's non-client area: a new one needs a new window.
void TbsSkinControlBar::ChangeSkinData() {
  GetSkinData();
  if (FSkinBevel) RecreateWnd();
  Invalidate();
}

// Turning the bevel on or off changes the non-client area, which only a recreated window
// recalculates. An unskinned bar passes its frame messages to the inherited handler, so nothing
// needs rebuilding.
void TbsSkinControlBar::SetSkinBevel(bool Value) {
  if (Value == FSkinBevel) return;
  FSkinBevel = Value;
  GetSkinData();
  if (Skinned()) RecreateWnd();
}

void TbsSkinControlBar::Paint() {
  GetSkinData();
  if (!Skinned()) return TCustomControlBar::Paint();
  TCanvas* C = Canvas();
  // The background covers the whole client rectangle first; each visible child's band frame is
  // then drawn over it, at the rectangle BandRect gives.
  FLook.PaintBackground(C, ClientRect());
  for (int32_t i = 0; i < ControlCount(); ++i)
    if (TControl* child = Controls(i); child->Visible()) PaintControlFrame(C, child, BandRect(child));
}

void TbsSkinControlBar::PaintControlFrame(TCanvas* Canvas, TControl* AControl, const TRect& ARect) {
  if (!Skinned()) return TCustomControlBar::PaintControlFrame(Canvas, AControl, ARect);
  FLook.PaintBandFrame(Canvas, ARect);
}

// Erase and size go to the bar's own handlers. The frame messages reread the skin first so the
// frame matches current data, and whatever FrameMessage does not answer reaches the inherited
// dispatch.
void TbsSkinControlBar::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND: WMEraseBkgnd(Message); return;
    case WM_SIZE: WMSize(Message); return;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_SKIN_PAINTFRAME: GetSkinData(); break;
    default: break;
  }
  if (!FLook.FrameMessage(this, FSkinBevel, Message)) TCustomControlBar::Dispatch(Message);
}

void TbsSkinControlBar::WMEraseBkgnd(TMessage& Message) {
  GetSkinData();
  if (!Skinned()) return TCustomControlBar::Dispatch(Message);
  // Claims the erase without painting, because Paint covers the whole client area with the
  // background anyway.
  Message.Result = 1;
}

void TbsSkinControlBar::WMSize(TMessage& Message) {
  // The inherited size handling runs first; when Survives reports false, the skin steps after it
  // are skipped.
  if (!Survives([&] { TCustomControlBar::Dispatch(Message); })) return;
  GetSkinData();
  FLook.Resized(this, FSkinBevel);
}

// ---- The cool bar ------------------------------------------------------------------------

TbsSkinCoolBar::TbsSkinCoolBar(TComponent* AOwner) : TCoolBar(AOwner) {}

void TbsSkinCoolBar::Notification(TComponent* AComponent, TOperation Operation) {
  TCoolBar::Notification(AComponent, Operation);
  // As with the control bar, the pointer is cleared when the skin component is removed.
  if (Operation == TOperation::opRemove && AComponent == FSkinData) FSkinData = nullptr;
}

void TbsSkinCoolBar::CreateParams(TCreateParams& Params) {
  TCoolBar::CreateParams(Params);
  Params.Style &= ~WS_BORDER;
  Params.ExStyle &= ~WS_EX_CLIENTEDGE;
}

void TbsSkinCoolBar::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkinData, Value);
  ChangeSkinData();
}

// The rebar window keeps its own band metrics: a new skin gets a new window
// (the bands come back from the collection).
void TbsSkinCoolBar::ChangeSkinData() {
  GetSkinData();
  RecreateWnd();
  Invalidate();
}

void TbsSkinCoolBar::SetSkinBevel(bool Value) {
  if (Value == FSkinBevel) return;
  FSkinBevel = Value;
  GetSkinData();
  if (Skinned()) RecreateWnd();
}

void TbsSkinCoolBar::AlignControls(TControl* AControl, TRect& Rect) {
  TCoolBar::AlignControls(AControl, Rect);
  // After the rebar lays out its bands, every child is invalidated so it repaints at its new
  // place.
  for (int32_t i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
}

void TbsSkinCoolBar::Dispatch(TMessage& Message) {
  // Unlike the control bar, this bar also takes over WM_PAINT; the other messages are routed the
  // same way.
  switch (Message.Msg) {
    case WM_ERASEBKGND: WMEraseBkgnd(Message); return;
    case WM_PAINT: WMPaint(Message); return;
    case WM_SIZE: WMSize(Message); return;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_SKIN_PAINTFRAME: GetSkinData(); break;
    default: break;
  }
  if (!FLook.FrameMessage(this, FSkinBevel, Message)) TCoolBar::Dispatch(Message);
}

void TbsSkinCoolBar::WMEraseBkgnd(TMessage& Message) {
  GetSkinData();
  if (!Skinned()) return TCoolBar::Dispatch(Message);
  TCanvas C;
  // WParam is the DC to erase: the background is painted straight into it, and a Result of 1
  // reports the erase as done.
  C.SetHandle(reinterpret_cast<HDC>(Message.WParam));
  FLook.PaintBackground(&C, ClientRect());
  C.SetHandle(nullptr);
  Message.Result = 1;
}

// Background and bands composed off-screen, then shown in one copy.
void TbsSkinCoolBar::WMPaint(TMessage& Message) {
  GetSkinData();
  if (!Skinned()) return TCoolBar::Dispatch(Message);
  Message.Result = StdPaintMessage(Handle(), Message.WParam, [&](HDC dc) {
    // A zero-sized client area skips painting, because the bitmap would have no pixels.
    if (ClientWidth() <= 0 || ClientHeight() <= 0) return;
    TBitmap B;
    B.SetSize(ClientWidth(), ClientHeight());
    FLook.PaintBackground(B.Canvas(), TRect{0, 0, B.Width(), B.Height()});
    PaintBands(B.Canvas());
    TCanvas C;
    C.SetHandle(dc);
    C.Draw(0, 0, &B);
    C.SetHandle(nullptr);
  });
}

void TbsSkinCoolBar::WMSize(TMessage& Message) {
  if (!Survives([&] { TCoolBar::Dispatch(Message); })) return;
  GetSkinData();
  // A stretched background depends on the bar's size, so the whole client area is invalidated.
  if (Skinned() && FLook.Description().StretchEffect) Invalidate();
  FLook.Resized(this, FSkinBevel);
}

// Returns 0 when the rebar reports no borders for Index. Left is the header depth of a horizontal
// bar, whose header lies at the band's left; Top is used for a vertical bar, whose header lies at
// the band's top.
int32_t TbsSkinCoolBar::HeaderSize(int32_t Index) {
  TRect borders;
  if (Perform(RB_GETBANDBORDERS, WPARAM(Index), reinterpret_cast<LPARAM>(&borders)) == 0) return 0;
  return Vertical() ? borders.Top : borders.Left;
}

// A band that can move: not fixed in size, and not the first while the order is fixed.
bool TbsSkinCoolBar::BandHasGrip(int32_t Index) const {
  // Example: with FixedOrder, band 0 never gets a grip, and band 2 gets none either while bands 0
  // and 1 are hidden.
  if (Bands()->Items(Index)->FixedSize()) return false;
  if (!FixedOrder()) return true;
  for (int32_t i = 0; i < Index; ++i)
    if (Bands()->Items(i)->Visible()) return true;
  return false;
}

void TbsSkinCoolBar::PaintBands(TCanvas* C) {
  for (int32_t i = 0; i < Bands()->Count(); ++i) {
    TCoolBand* band = Bands()->Items(i);
    TWinControl* control = band->Control();
    // Skipped: bands without a control, bands whose control has another parent, hidden bands, and
    // horizontal-only bands while the bar is vertical.
    if (control == nullptr || control->Parent() != this || !band->Visible() || (Vertical() && band->HorizontalOnly()))
      continue;
    PaintBand(C, i);
  }
}

// The header before the band's control: grip strip, image, text, along the bar.
void TbsSkinCoolBar::PaintBand(TCanvas* C, int32_t Index) {
  TCoolBand* band = Bands()->Items(Index);
  const TRect ctl = band->Control()->BoundsRect();
  const int32_t S = HeaderSize(Index);
  const bool vert = Vertical(), grip = BandHasGrip(Index);
  // The strip is 4 pixels deep and starts 1 pixel into the header. With the control at x 20 and a
  // 14-pixel header, it spans x 7 to 11 over the control's full height.
  const TRect strip = vert ? TRect{ctl.Left, ctl.Top - S + 1, ctl.Right, ctl.Top - S + 5}
                           : TRect{ctl.Left - S + 1, ctl.Top, ctl.Left - S + 5, ctl.Bottom};
  // The next free position, pos, starts 2 pixels past the strip's end with a grip (13 in that
  // example) or 2 pixels past its start without one (9).
  if (grip) FLook.PaintGrip(C, strip, vert);
  // Without a grip its strip stays free.
  int32_t pos = (vert ? (grip ? strip.Bottom : strip.Top) : (grip ? strip.Right : strip.Left)) + 2;
  TCustomImageList* images = Images();
  // Out-of-range image indexes are ignored. The image is centred across the strip and placed at
  // pos along the bar, and pos then moves past it by the image size plus 1.
  if (images != nullptr && band->ImageIndex() >= 0 && band->ImageIndex() < images->Count()) {
    if (vert)
      images->Draw(C, strip.Left + Div(RectWidth(strip) - images->Width(), 2), pos, band->ImageIndex());
    else
      images->Draw(C, pos, strip.Top + Div(RectHeight(strip) - images->Height(), 2), band->ImageIndex());
    pos += (vert ? images->Height() : images->Width()) + 1;
  }
  if (!ShowText() || band->Text().empty()) return;
  C->Font()->Assign(Font());
  // Text uses the bar's font in the skin's button text colour over a clear brush, so the
  // background shows between the letters.
  C->Font()->SetColor(FSkinData->SkinColors.CBtnText);
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  String text = band->Text();
  // The text runs from pos up to the control's leading edge on a single line, vertically centred,
  // and centred across the bar when it is vertical; DT_NOPREFIX prints & as itself.
  TRect area = vert ? TRect{ctl.Left, pos, ctl.Right, ctl.Top} : TRect{pos, ctl.Top, ctl.Left, ctl.Bottom};
  DrawText(C->Handle(), text, &area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (vert ? DT_CENTER : DT_LEFT));
}
