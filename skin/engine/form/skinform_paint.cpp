// The frame's geometry for the current size, the placing of its objects,
// and the painting of the skinned and the plain frame.
#include <algorithm>

#include "platform/gui/text.h"
#include "platform/gui/win_paint.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/data/effectbmp.h"
#include "platform/gui/dcscope.h"

namespace {

TPoint Moved(const TPoint& P, int32_t DX, int32_t DY) { return TPoint{P.X + DX, P.Y + DY}; }

// Both corners inside A; A's right and bottom edges are outside.
bool PointIn(const TRect& A, int32_t X, int32_t Y) { return X >= A.Left && X < A.Right && Y >= A.Top && Y < A.Bottom; }
// Right and Bottom are tested as points, so a rect that reaches A's right or bottom edge is not
// inside. For example, with A {0,0,10,10}, R {2,2,10,5} fails.
bool RectIn(const TRect& A, const TRect& R) { return PointIn(A, R.Left, R.Top) && PointIn(A, R.Right, R.Bottom); }

// Both tool-window border styles get the smaller plain caption and buttons.
bool IsTool(const TCustomForm* Form) {
  const TBorderStyle s = Form->BorderStyle();
  return s == TBorderStyle::bsToolWindow || s == TBorderStyle::bsSizeToolWin;
}

TColor ObjectSysColor(TColor C) { return TColor(ColorToRGB(C)); }

}  // namespace

// Plain caption heights are 15 for tool windows and 19 otherwise; button sizes are 13 and 17.
int32_t TbsSkinForm::PlainCaptionHeight() const { return IsTool(FOwnerForm) ? 15 : 19; }
int32_t TbsSkinForm::PlainButtonSize() const { return IsTool(FOwnerForm) ? 13 : 17; }

bool TbsSkinForm::UseInactiveImage() const {
  return FSkinData != nullptr && !FSkinData->Empty && FSkinData->FormInfo.AutoRenderingInActiveImage;
}

// ---- Geometry -------------------------------------------------------------------------------------

void TbsSkinForm::CalcSizedGeometry() {
  // The frame size falls back to the form's size only while it is still unset; WMNCCalcSize sets
  // it from the proposed rect.
  if (FFrameWidth == 0) FFrameWidth = FOwnerForm->Width();
  if (FFrameHeight == 0) FFrameHeight = FOwnerForm->Height();
  if (FSkinData == nullptr || FSkinData->Empty) return;
  const TbsSkinFormInfo& fi = FSkinData->FormInfo;
  const int32_t pw = FSkinData->MainPicture->Width();
  // dx and dy are how far the frame exceeds the skin picture. The top-left anchor stays put, right
  // anchors move by dx, bottom anchors by dy, and the client and mask rects grow by both. For a
  // 300 by 200 picture in a 500 by 260 frame, a right-top point (280, 0) becomes (480, 0).
  const int32_t dx = FFrameWidth - pw, dy = FFrameHeight - FSkinData->MainPicture->Height();
  FSizedLeftTop = fi.LeftTopPoint;
  FSizedRightTop = Moved(fi.RightTopPoint, dx, 0);
  FSizedLeftBottom = Moved(fi.LeftBottomPoint, 0, dy);
  FSizedRightBottom = Moved(fi.RightBottomPoint, dx, dy);
  FSizedClientRect = TRect{fi.ClientRect.Left, fi.ClientRect.Top, fi.ClientRect.Right + dx, fi.ClientRect.Bottom + dy};
  FSizedCaptionRect = fi.CaptionRect;
  if (!IsRectEmpty(FSizedCaptionRect)) FSizedCaptionRect.Right += dx;
  FSizedButtonsRect = fi.ButtonsRect;
  // The buttons rect follows the right edge only when it starts in the picture's right half. With
  // pw 300, a Left of 200 moves by dx, while a Left of 10 stays.
  if (!IsRectEmpty(FSizedButtonsRect) && FSizedButtonsRect.Left > pw / 2) OffsetRect(FSizedButtonsRect, dx, 0);
  FButtonsOffset = fi.ButtonsOffset;
  FButtonsInLeft = fi.ButtonsInLeft;
  FSizedHitLeftTop = fi.HitTestLeftTopPoint;
  FSizedHitRightTop = Moved(fi.HitTestRightTopPoint, dx, 0);
  FSizedHitLeftBottom = Moved(fi.HitTestLeftBottomPoint, 0, dy);
  FSizedHitRightBottom = Moved(fi.HitTestRightBottomPoint, dx, dy);
  FSizedMaskArea =
      TRect{fi.MaskRectArea.Left, fi.MaskRectArea.Top, fi.MaskRectArea.Right + dx, fi.MaskRectArea.Bottom + dy};
}

// Maps a rect in skin-picture coordinates onto the current frame. A rect inside one corner area
// moves with that corner, and one spanning a pair of corner areas stretches between them. Any
// other rect is returned unchanged.
TRect TbsSkinForm::MapSkinRect(const TRect& R) const {
  if (FSkinData == nullptr || FSkinData->Empty) return R;
  const TbsSkinFormInfo& fi = FSkinData->FormInfo;
  const int32_t pw = FSkinData->MainPicture->Width(), ph = FSkinData->MainPicture->Height();
  const TRect lt{0, 0, fi.LeftTopPoint.X, fi.LeftTopPoint.Y};
  const TRect rt{fi.RightTopPoint.X, 0, pw, fi.RightTopPoint.Y};
  const TRect lb{0, fi.LeftBottomPoint.Y, fi.LeftBottomPoint.X, ph};
  const TRect rb{fi.RightBottomPoint.X, fi.RightBottomPoint.Y, pw, ph};
  const int32_t dx = FSizedRightBottom.X - fi.RightBottomPoint.X, dy = FSizedRightBottom.Y - fi.RightBottomPoint.Y;
  TRect r = R;
  if (RectIn(lt, R)) return r;
  if (RectIn(rt, R)) return OffsetRect(r, dx, 0), r;
  if (RectIn(lb, R)) return OffsetRect(r, 0, dy), r;
  if (RectIn(rb, R)) return OffsetRect(r, dx, dy), r;
  auto tl = [&](const TRect& A) { return PointIn(A, R.Left, R.Top); };
  auto br = [&](const TRect& A) { return PointIn(A, R.Right, R.Bottom); };
  // For example, a rect from the top-left area into the bottom-right area grows by dx and dy, as
  // the client rect does.
  if (tl(lt) && br(rb)) {
    r.Right += dx, r.Bottom += dy;
  } else if (tl(lt) && br(rt)) {
    r.Right += dx;
  } else if (tl(lb) && br(rb)) {
    r.Right += dx;
    OffsetRect(r, 0, dy);
  } else if (tl(lt) && br(lb)) {
    r.Bottom += dy;
  } else if (tl(rt) && br(rb)) {
    OffsetRect(r, dx, 0);
    r.Bottom += dy;
  }
  return r;
}

// The first button of each command in this order, then every cmdefault one.
std::vector<TbsActiveSkinObject*> TbsSkinForm::StripButtons() const {
  std::vector<TbsActiveSkinObject*> result;
  // Only standard and animated objects carry a command; any other object is left out of the strip.
  auto commandOf = [](TbsActiveSkinObject* o, TbsStdCommand& c) {
    if (auto* b = dynamic_cast<TbsSkinStdButtonObject*>(o)) return c = b->FButtonCommand, true;
    if (auto* a = dynamic_cast<TbsSkinAnimateObject*>(o)) return c = a->FButtonCommand, true;
    return false;
  };
  for (TbsStdCommand want : {TbsStdCommand::cmClose, TbsStdCommand::cmMaximize, TbsStdCommand::cmMinimize,
                             TbsStdCommand::cmRollUp, TbsStdCommand::cmMinimizeToTray, TbsStdCommand::cmDefault})
    for (const auto& o : FObjects) {
      TbsStdCommand c;
      if (!o->FVisible || !o->FInObjectPicture || !commandOf(o.get(), c) || c != want) continue;
      result.push_back(o.get());
      // Only the first match of each real command is taken; every cmDefault match is kept.
      if (want != TbsStdCommand::cmDefault) break;
    }
  return result;
}

// With OwnPicture, only visible objects drawn in the frame picture count. Without it, the first
// object with the command matches whatever its visibility.
TbsActiveSkinObject* TbsSkinForm::FindObject(TbsStdCommand Command, bool OwnPicture) const {
  for (const auto& o : FObjects) {
    if (OwnPicture && (!o->FVisible || !o->FInObjectPicture)) continue;
    if (auto* b = dynamic_cast<TbsSkinStdButtonObject*>(o.get()); b != nullptr && b->FButtonCommand == Command)
      return b;
    if (auto* a = dynamic_cast<TbsSkinAnimateObject*>(o.get()); a != nullptr && a->FButtonCommand == Command) return a;
  }
  return nullptr;
}

TbsActiveSkinObject* TbsSkinForm::CaptionObject() const {
  for (const auto& o : FObjects)
    if (dynamic_cast<TbsSkinCaptionObject*>(o.get()) != nullptr) return o.get();
  return nullptr;
}

TSize TbsSkinForm::ObjectSize(TbsActiveSkinObject* O) {
  auto* b = dynamic_cast<TbsSkinStdButtonObject*>(O);
  // The system button takes the small icon's size while the icon is shown; every other object
  // takes its normal image's size.
  if (b != nullptr && b->FButtonCommand == TbsStdCommand::cmSysMenu && FShowIcon) return GetSmallIconSize();
  return TSize{O->FNormalRect.Width(), O->FNormalRect.Height()};
}

void TbsSkinForm::ArrangeObjects() {
  for (auto& o : FObjects)
    if (!o->FInObjectPicture) o->FBounds = MapSkinRect(o->FNormalRect);
  // The buttons rect is the strip when it exists, otherwise the caption rect; with neither, the
  // layout stops here.
  const bool useButtons = !IsRectEmpty(FSizedButtonsRect);
  const TRect strip = useButtons ? FSizedButtonsRect : FSizedCaptionRect;
  if (IsRectEmpty(strip)) return;
  TbsActiveSkinObject* caption = CaptionObject();
  TbsActiveSkinObject* sys = FindObject(TbsStdCommand::cmSysMenu, true);
  // Buttons pack rightward from the left edge or leftward from the right edge, spaced by
  // FButtonsOffset. From a right edge of 480, two 20-wide buttons with offset 2 take 460..480 and
  // 438..458, and x ends at 436.
  int32_t x = FButtonsInLeft ? strip.Left : strip.Right;
  for (TbsActiveSkinObject* o : StripButtons()) {
    const TSize s = ObjectSize(o);
    if (FButtonsInLeft) {
      o->FBounds = TRect{x, strip.Top, x + s.cx, strip.Top + s.cy};
      x += s.cx + FButtonsOffset;
    } else {
      o->FBounds = TRect{x - s.cx, strip.Top, x, strip.Top + s.cy};
      x -= s.cx + FButtonsOffset;
    }
  }
  if (FButtonsInLeft) {
    // With a buttons rect on the left, the system button keeps its skin position shifted by the
    // right edge's movement, and the caption's right edge is cut back to it.
    if (useButtons) {
      // the system menu keeps its distance from the right edge at any width
      if (sys == nullptr) return;
      sys->FBounds = sys->FNormalRect;
      OffsetRect(sys->FBounds, FSizedRightTop.X - FSkinData->FormInfo.RightTopPoint.X, 0);
      if (caption != nullptr) caption->FBounds.Right = std::min(caption->FBounds.Right, sys->FBounds.Left);
      return;
    }
    // Without a buttons rect, the system button follows the left-packed buttons in the caption
    // strip, and the caption starts one offset further on.
    if (sys != nullptr) {
      const TSize s = ObjectSize(sys);
      sys->FBounds = TRect{x, strip.Top, x + s.cx, strip.Top + s.cy};
      x += s.cx + FButtonsOffset;
    }
    if (caption != nullptr) caption->FBounds.Left = x + FButtonsOffset;
    return;
  }
  // With right packing and no buttons rect, the caption ends one offset past the last button. The
  // system button sits at the caption's left, centred vertically: a caption at top 4 and 20 high
  // with a 16-high icon gives top 6.
  if (!useButtons && caption != nullptr) caption->FBounds.Right = x + FButtonsOffset;
  if (sys == nullptr) return;
  const TSize s = ObjectSize(sys);
  const int32_t left = FSizedCaptionRect.Left;
  const int32_t top = FSizedCaptionRect.Top + FSizedCaptionRect.Height() / 2 - s.cy / 2;
  sys->FBounds = TRect{left, top, left + s.cx, top + s.cy};
  if (caption != nullptr) caption->FBounds.Left = sys->FBounds.Right;
}

// The client part of the frame in window coordinates, whichever look.
TRect TbsSkinForm::FrameClientRect() const {
  // The plain look has a 3-pixel border plus the plain caption height.
  if (FSkinActive) return FSizedClientRect;
  const int32_t ch = PlainCaptionHeight();
  return TRect{3, ch + 3, FFrameWidth - 3, FFrameHeight - 3};
}

// ---- WM_NCCALCSIZE ----------------------------------------------------------------------------------

void TbsSkinForm::WMNCCalcSize(TMessage& Message) {
  if (!FSkinnable) return PassOn(Message);
  // A non-zero WParam means LParam points to NCCALCSIZE_PARAMS, whose first rect is adjusted;
  // otherwise LParam is the rect itself.
  TRect* r = Message.WParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam)->rgrc[0]
                                 : reinterpret_cast<TRect*>(Message.LParam);
  Message.Result = 0;
  // Borderless forms and maximized MDI children keep the whole window rect as their client area.
  if (r == nullptr || FOwnerForm->BorderStyle() == TBorderStyle::bsNone || IsMaximizedMDIChild()) return;
  if (FSkinData == nullptr || FSkinData->Empty) {
    // Plain look: 3 pixels off each side and the bottom, plus the caption height and 3 at the top.
    r->Left += 3, r->Right -= 3, r->Bottom -= 3;
    r->Top += PlainCaptionHeight() + 3;
  } else {
    // The frame size is taken from the proposed rect before it shrinks, so the geometry fits the
    // new size. The insets come from the picture: with a 300-wide picture and a client right of
    // 290, the right edge moves in by 10.
    FFrameWidth = r->Width();
    FFrameHeight = r->Height();
    CalcSizedGeometry();
    const TRect& cr = FSkinData->FormInfo.ClientRect;
    r->Left += cr.Left;
    r->Top += cr.Top;
    r->Right -= FSkinData->MainPicture->Width() - cr.Right;
    r->Bottom -= FSkinData->MainPicture->Height() - cr.Bottom;
  }
  // Keeps the client rect from turning inside out when the window is smaller than the frame.
  if (r->Right < r->Left) r->Right = r->Left;
  if (r->Bottom < r->Top) r->Bottom = r->Top;
}

// ---- WM_NCPAINT -----------------------------------------------------------------------------------------

void TbsSkinForm::WMNCPaint(TMessage& Message) {
  if (!FSkinnable || FOwnerForm->BorderStyle() == TBorderStyle::bsNone || IsMaximizedMDIChild()) return PassOn(Message);
  // While a skin change is in progress and no skin is active, nothing is painted but the message
  // still counts as handled.
  const bool changing = FSkinChanging || (FSkinData != nullptr && FSkinData->SkinChanging);
  // A component its paint events freed leaves the message to the form.
  if (FSkinActive ? PaintNCSkin(nullptr, false) : changing || PaintNCDefault(nullptr, false)) Message.Result = 0;
}

// The DC to paint into: the given one, or the window's.
HDC TbsSkinForm::FrameDC(HDC DC, bool UseDC) const {
  // The window DC covers the frame as well as the client area; without a handle there is nothing
  // to paint into.
  if (UseDC) return DC;
  return FOwnerForm->HandleAllocated() ? GetWindowDC(FOwnerForm->Handle()) : nullptr;
}

// Returns false only when drawing an object ends in a false result. An empty skin, a frame below
// the minimum size or a missing DC all return true.
bool TbsSkinForm::PaintNCSkin(HDC DC, bool UseDC) {
  if (FSkinData == nullptr || FSkinData->Empty) return true;
  if (FFrameWidth == 0) FFrameWidth = FOwnerForm->Width();
  if (FFrameHeight == 0) FFrameHeight = FOwnerForm->Height();
  if (FFrameWidth < GetMinWidth() || FFrameHeight < GetMinHeight()) return true;
  CalcSizedGeometry();
  ArrangeObjects();
  const TbsSkinFormInfo& fi = FSkinData->FormInfo;
  // The inactive picture is used for an inactive form when one exists, and is cut with the same
  // FormInfo points.
  TBitmap* source = !IsFormActive() && !FSkinData->InactivePicture->Empty() ? FSkinData->InactivePicture.get()
                                                                            : FSkinData->MainPicture.get();
  TBitmap top, left, right, bottom;
  const TRect full{0, 0, source->Width(), source->Height()};
  BuildSkinBorderImages(fi.LeftTopPoint, fi.RightTopPoint, fi.LeftBottomPoint, fi.RightBottomPoint, fi.ClientRect,
                        FSizedLeftTop, FSizedRightTop, FSizedLeftBottom, FSizedRightBottom, FSizedClientRect, &left,
                        &top, &right, &bottom, source, full, FFrameWidth, FFrameHeight, fi.LeftStretch, fi.TopStretch,
                        fi.RightStretch, fi.BottomStretch);
  // Objects are drawn into the strips before a DC is taken, so a false result leaves nothing to
  // release.
  if (!DrawObjectsInto(&top, &bottom)) return false;
  HDC dc = FrameDC(DC, UseDC);
  if (dc == nullptr) return true;
  // dcState is declared after release, so it is destroyed first and the DC state is restored
  // before ReleaseDC.
  auto release = ScopeExit([&] {
    if (!UseDC) ReleaseDC(FOwnerForm->Handle(), dc);
  });
  auto dcState = SavedDCScope(dc);
  // Clipping out the client part keeps the strips from painting over the form's contents.
  if (!IsRectEmpty(FSizedClientRect))
    ExcludeClipRect(dc, FSizedClientRect.Left, FSizedClientRect.Top, FSizedClientRect.Right, FSizedClientRect.Bottom);
  // The inactive effect applies only when the skin renders its inactive image itself.
  const bool effect = !IsFormActive() && UseInactiveImage();
  const int32_t th = top.Height();
  DrawStrip(dc, &top, 0, 0, effect);
  DrawStrip(dc, &left, 0, th, effect);
  DrawStrip(dc, &right, FFrameWidth - right.Width(), th, effect);
  DrawStrip(dc, &bottom, 0, FFrameHeight - bottom.Height(), effect);
  return true;
}

// Objects above the client part go into the top strip, the others into
// the bottom one (whose origin is the client part's bottom).
bool TbsSkinForm::DrawObjectsInto(TBitmap* Top, TBitmap* Bottom) {
  for (auto& o : FObjects) {
    if (!o->FVisible) continue;
    // An object wholly above the client top goes into the top strip.
    if (o->FBounds.Bottom <= FSizedClientRect.Top) {
      if (!Top->Empty() && !DrawOn(o.get(), Top->Canvas(), false)) return false;
      continue;
    }
    if (Bottom->Empty()) continue;
    const TRect saved = o->FBounds;
    // The bottom strip's origin is the client bottom: with a client bottom of 400, an object at y
    // 410 draws at 10. Its bounds are restored afterwards.
    OffsetRect(o->FBounds, 0, -FSizedClientRect.Bottom);
    if (!DrawOn(o.get(), Bottom->Canvas(), false)) return false;
    o->FBounds = saved;
  }
  return true;
}

// The caption and the user objects draw through the paint events, whose
// handlers may free the component and its objects with it, or set another
// skin, which frees the objects alone (and paints its own frame).
bool TbsSkinForm::DrawOn(TbsActiveSkinObject* O, TCanvas* C, bool UpdateAll) {
  return O->Survives([&] { O->Draw(C, UpdateAll); });
}

void TbsSkinForm::DrawStrip(HDC DC, TBitmap* Strip, int32_t X, int32_t Y, bool InactiveEffect) {
  if (Strip->Empty()) return;
  if (!InactiveEffect) {
    BitBlt(DC, X, Y, Strip->Width(), Strip->Height(), Strip->Canvas()->Handle(), 0, 0, SRCCOPY);
    return;
  }
  // The effect works on an effect bitmap built from the strip's handle, which is then drawn at X,
  // Y.
  auto e = TbsEffectBmp::CreateFromHandle(Strip->Handle());
  ApplyInactiveEffect(e.get(), FSkinData->FormInfo.InActiveEffect);
  e->Draw(DC, X, Y);
}

// ---- The plain look ---------------------------------------------------------------------------------

void TbsSkinForm::LayoutDefaultButtons() {
  if (FObjects.empty()) return;
  // Buttons are laid right to left from 3 pixels inside the right edge, each size wide and
  // starting at y 4. Only the first visible button of each command is placed.
  int32_t x = FFrameWidth - 3;
  const int32_t size = PlainButtonSize();
  FPlainCaptionRect = TRect{3, 3, x, PlainCaptionHeight()};
  for (TbsStdCommand c : {TbsStdCommand::cmClose, TbsStdCommand::cmMaximize, TbsStdCommand::cmMinimize,
                          TbsStdCommand::cmRollUp, TbsStdCommand::cmMinimizeToTray})
    for (auto& o : FObjects) {
      auto* b = dynamic_cast<TbsSkinStdButtonObject*>(o.get());
      if (b == nullptr || b->FButtonCommand != c || !b->FVisible) continue;
      b->FBounds = TRect{x - size, 4, x, 4 + size};
      x -= size;
      break;
    }
  FPlainCaptionRect.Right = x;
  // The system button is placed at the left even when hidden; the caption starts after it only
  // when it is visible.
  if (TbsActiveSkinObject* sys = FindObject(TbsStdCommand::cmSysMenu, false)) {
    const TSize s = FShowIcon ? GetSmallIconSize() : TSize{size, size};
    sys->FBounds = TRect{3, 4, 3 + s.cx, 4 + s.cy};
    if (sys->FVisible) FPlainCaptionRect.Left = sys->FBounds.Right;
  }
}

String TbsSkinForm::PlainCaptionText() const {
  String text = FOwnerForm->Caption();
  // Only an MDI frame with a maximized child appends " - [child caption]".
  if (!IsMDIFrame() || !FChildMaximized) return text;
  if (TCustomForm* child = FOwnerForm->ActiveMDIChild()) text += " - [" + child->Caption() + "]";
  return text;
}

bool TbsSkinForm::PaintNCDefault(HDC DC, bool UseDC) {
  if (FFrameWidth == 0) FFrameWidth = FOwnerForm->Width();
  if (FFrameHeight == 0) FFrameHeight = FOwnerForm->Height();
  // Default buttons are created only when there are no objects yet.
  if (FObjects.empty()) CreateDefaultButtons();
  LayoutDefaultButtons();
  const int32_t ch = PlainCaptionHeight(), w = FFrameWidth - 6;
  if (w <= 0 || ch <= 0) return true;
  TBitmap caption;
  caption.SetSize(w, ch);
  TCanvas* c = caption.Canvas();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(TRect{0, 0, w, ch});
  // l is in bitmap coordinates, since the caption bitmap starts at window x 3.
  const int32_t l = FPlainCaptionRect.Left - 3, r = FPlainCaptionRect.Right;
  // Alternating highlight and shadow lines from y 2 to ch - 4 form the grooved caption; with ch 19
  // that is y 2 to 15, or 14 lines.
  for (int32_t y = 2, i = 0; ch - 4 > 1 && y <= ch - 4; ++y, ++i) {
    c->Pen()->SetColor(i % 2 == 0 ? clBtnHighlight : clBtnShadow);
    c->MoveTo(l + 2, y);
    c->LineTo(r - 6, y);
  }
  if (!PaintPlainCaptionText(c, l, r, ch)) return false;
  for (auto& o : FObjects) {
    if (!o->FVisible) continue;
    const TRect saved = o->FBounds;
    // Objects are shifted by -3 to land in the bitmap, drawn with a full update, and have their
    // bounds restored afterwards.
    OffsetRect(o->FBounds, -3, -3);
    if (!DrawOn(o.get(), c, true)) return false;
    o->FBounds = saved;
  }
  HDC dc = FrameDC(DC, UseDC);
  if (dc == nullptr) return true;
  auto release = ScopeExit([&] {
    if (!UseDC) ReleaseDC(FOwnerForm->Handle(), dc);
  });
  auto dcState = SavedDCScope(dc);
  // Clips out the client part, copies the caption bitmap to (3, 3), then draws the borders.
  ExcludeClipRect(dc, 3, ch + 3, FFrameWidth - 3, FFrameHeight - 3);
  BitBlt(dc, 3, 3, w, ch, c->Handle(), 0, 0, SRCCOPY);
  PaintPlainBorders(dc);
  return true;
}

bool TbsSkinForm::PaintPlainCaptionText(TCanvas* C, int32_t L, int32_t R, int32_t CH) {
  const bool active = IsFormActive();
  // The active or inactive default caption font is chosen, with its charset taken from the skin's
  // resource strings when present.
  C->Font()->Assign(active ? FDefCaptionFont.get() : FDefInActiveCaptionFont.get());
  if (FSkinData != nullptr && FSkinData->ResourceStrData() != nullptr)
    C->Font()->SetCharset(TFontCharset(FSkinData->ResourceStrData()->CharSet()));
  // An OnCaptionPaint handler replaces the built-in caption text entirely, and its result is
  // passed up.
  if (OnCaptionPaint) return FireEvent(OnCaptionPaint, this, C, TRect{L, 0, R - 3, CH}, active);
  String text = PlainCaptionText();
  if (text.empty()) return true;
  // The text is trimmed to fit between L and R, then centred with 5 pixels of slack. With L 20, R
  // 220 and a width of 60, x = 20 + 100 - 32 = 88.
  TrimTextToWidth(C, text, R - L);
  const TSize ext = C->TextExtent(text);
  const int32_t x = L + (R - L) / 2 - (ext.cx + 5) / 2, y = CH / 2 - ext.cy / 2;
  TRect tr{x, y, x + ext.cx + 5, y + ext.cy};
  C->Brush()->SetColor(clBtnFace);
  // The face colour is cleared 2 pixels around the text so the grooves do not show behind it.
  C->FillRect(TRect{tr.Left - 2, tr.Top - 2, tr.Right + 2, tr.Bottom + 2});
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  DrawText(C->Handle(), text, &tr, DT_VCENTER | DT_SINGLELINE);
  C->Brush()->SetStyle(TBrushStyle::bsSolid);
  return true;
}

// Three nested one-pixel frames: 3D light and dark shadow, highlight and
// shadow, then button face.
void TbsSkinForm::PaintPlainBorders(HDC DC) {
  TCanvas c;
  // The canvas borrows the DC only for these calls and is detached from it before it goes away.
  c.SetHandle(DC);
  TRect r{0, 0, FFrameWidth, FFrameHeight};
  DrawFrame3D(&c, r, ObjectSysColor(cl3DLight), ObjectSysColor(cl3DDkShadow));
  InflateRect(r, -1, -1);
  DrawFrame3D(&c, r, ObjectSysColor(clBtnHighlight), ObjectSysColor(clBtnShadow));
  InflateRect(r, -1, -1);
  DrawFrame3D(&c, r, ObjectSysColor(clBtnFace), ObjectSysColor(clBtnFace));
  c.SetHandle(nullptr);
}
