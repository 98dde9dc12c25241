// The caption object: its images, its text, the activation animation and
// the form's share of the caption's activation.
#include <algorithm>

#include "platform/gui/text.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/data/effectbmp.h"

// A null AData copies nothing, so the font, colour, frame and animation fields keep the values
// they had before the constructor body ran.
TbsSkinCaptionObject::TbsSkinCaptionObject(TbsSkinForm* AForm, const TbsDataSkinCaption* AData)
    : TbsActiveSkinObject(AForm, AData) {
  if (AData == nullptr) return;
  FFontName = AData->FontName;
  FFontStyle = AData->FontStyle;
  FFontHeight = AData->FontHeight;
  FFontColor = AData->FontColor;
  FActiveFontColor = AData->ActiveFontColor;
  FShadowColor = AData->ShadowColor;
  FActiveShadowColor = AData->ActiveShadowColor;
  FShadow = AData->Shadow;
  FLightColor = AData->LightColor;
  FActiveLightColor = AData->ActiveLightColor;
  FLight = AData->Light;
  FAlignment = AData->Alignment;
  FTextRect = AData->TextRect;
  FFrameRect = AData->FrameRect;
  FActiveFrameRect = AData->ActiveFrameRect;
  FFrameLeftOffset = AData->FrameLeftOffset;
  FFrameRightOffset = AData->FrameRightOffset;
  FFrameTextRect = AData->FrameTextRect;
  FStretchEffect = AData->StretchEffect;
  FAnimateRect = AData->AnimateSkinRect;
  FFrameCount = AData->FrameCount;
  FAnimateInterval = AData->AnimateInterval;
  FInactiveAnimation = AData->InActiveAnimation;
  FFullFrame = AData->FullFrame;
}

// A frame count below 1 means no animation (its frame size would divide by
// zero).
bool TbsSkinCaptionObject::CanAnimate() const {
  // The frames are cut from FObjectPicture, so animation also needs that picture, a non-empty skin
  // with effects enabled and a non-empty AnimateSkinRect.
  TbsSkinData* skin = FSkinForm->SkinData();
  return skin != nullptr && !skin->Empty && skin->EnableSkinEffects() && !IsRectEmpty(FAnimateRect) &&
         FFrameCount >= 1 && FObjectPicture != nullptr;
}

// Frames are stacked vertically when the animation rectangle is taller than the normal caption,
// else side by side. For example, with FAnimateRect {0,0,100,60}, a normal height of 20 and 3
// frames, h is 20 and Index 2 gives {0,20,100,40}. Pixels left over by the integer division are
// never used, and an index outside 1..FFrameCount gives an empty rectangle.
TRect TbsSkinCaptionObject::AnimationFrame(int32_t Index) const {
  if (FFrameCount < 1 || Index < 1 || Index > FFrameCount) return TRect{0, 0, 0, 0};
  const TRect& a = FAnimateRect;
  if (a.Height() > FNormalRect.Height()) {
    const int32_t h = a.Height() / FFrameCount;
    return TRect{a.Left, a.Top + (Index - 1) * h, a.Right, a.Top + Index * h};
  }
  const int32_t w = a.Width() / FFrameCount;
  return TRect{a.Left + (Index - 1) * w, a.Top, a.Left + Index * w, a.Bottom};
}

// Each call is one 25-unit tick. FAnimElapsed grows by 25 until it reaches FAnimateInterval, and
// only then does the frame move. With an interval of 100, three calls only count and the fourth
// moves the frame and restarts the count at 25. Forward runs past FFrameCount to FFrameCount+1,
// and back runs down to 0. False means neither direction has anything left to do.
bool TbsSkinCaptionObject::AnimationStep() {
  const bool forward = FHot && FCurFrame <= FFrameCount, back = !FHot && FCurFrame > 0;
  if (!forward && !back) return false;
  if (FAnimElapsed < FAnimateInterval) {
    FAnimElapsed += 25;
    return true;
  }
  FCurFrame += forward ? 1 : -1;
  FAnimElapsed = 25;
  Redraw();
  return true;
}

// The bitmap always has the caption's current size, even when there is nothing to copy into it.
std::unique_ptr<TBitmap> TbsSkinCaptionObject::BuildCaptionImage(const TRect& SourceRect, TBitmap* Picture) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(TPixelFormat::pf24bit);
  b->SetSize(FBounds.Width(), FBounds.Height());
  if (Picture == nullptr || IsRectEmpty(SourceRect) || b->Empty()) return b;
  TbsSkinData* skin = FSkinForm->SkinData();
  int32_t lo = 0, ro = 0;
  if (skin != nullptr) {
    // Parts of the caption lying left of the form's LeftTopPoint or right of its RightTopPoint
    // become fixed ends for BuildHSkinImage. For example, LeftTopPoint.X 40 and FNormalRect.Left
    // 10 give lo 30. With no such ends, the source is copied one to one at its own size.
    lo = std::max(0, skin->FormInfo.LeftTopPoint.X - FNormalRect.Left);
    ro = std::max(0, FNormalRect.Right - skin->FormInfo.RightTopPoint.X);
  }
  if (lo > 0 || ro > 0)
    BuildHSkinImage(lo, ro, b.get(), Picture, SourceRect, b->Width(), b->Height(), FStretchEffect);
  else
    b->Canvas()->CopyRect(TRect{0, 0, SourceRect.Width(), SourceRect.Height()}, Picture->Canvas(), SourceRect);
  return b;
}

TRect TbsSkinCaptionObject::TextArea() const {
  TRect r = FTextRect;
  // The text rectangle's right edge follows the caption's growth. With FTextRect.Right 150, a
  // normal width of 200 and bounds 300 wide, it becomes 250.
  r.Right += FBounds.Width() - FNormalRect.Width();
  if (IsRectEmpty(FFrameRect)) return r;
  r.Top += FFrameTextRect.Top;
  r.Left += FFrameTextRect.Left;
  // With a frame, the text moves in by the frame's text slot. The right edge shifts by how far
  // that slot stops short of the frame's full width.
  r.Right += FFrameTextRect.Right - FFrameRect.Width();
  return r;
}

// A button the frame lays over the text rectangle (a fourth one beside the
// three the skin left room for) would hide the end of a cut text, its "...":
// the text keeps to the side of each such button its middle lies on.
TRect TbsSkinCaptionObject::UncoveredTextArea() const {
  TRect r = TextArea();
  for (int32_t i = 0; i < FSkinForm->ObjectCount(); ++i) {
    const TbsActiveSkinObject* o = FSkinForm->Objects(i);
    // Only visible objects that share some of the caption's rows count, and their edges are made
    // relative to the caption.
    if (o == this || !o->FVisible || o->FBounds.Bottom <= FBounds.Top || o->FBounds.Top >= FBounds.Bottom) continue;
    const int32_t left = o->FBounds.Left - FBounds.Left, right = o->FBounds.Right - FBounds.Left;
    if (right <= r.Left || left >= r.Right) continue;
    // This compares doubled midpoints to avoid a division. The max and min keep Left no greater
    // than Right, so the rectangle can shrink to empty but never invert.
    if (left + right > r.Left + r.Right)
      r.Right = std::max(r.Left, left);
    else
      r.Left = std::min(r.Right, right);
  }
  return r;
}

void TbsSkinCaptionObject::SetCaptionFont(TCanvas* Cnvs, TColor Color) {
  TFont* f = Cnvs->Font();
  f->SetName(FFontName);
  f->SetStyle(FFontStyle);
  f->SetHeight(FFontHeight);
  f->SetColor(Color);
  TbsSkinData* skin = FSkinForm->SkinData();
  // The charset comes from the skin's resource string data when there is any, otherwise from the
  // form's default caption font.
  if (skin != nullptr && skin->ResourceStrData() != nullptr)
    f->SetCharset(TFontCharset(skin->ResourceStrData()->CharSet()));
  else
    f->SetCharset(FSkinForm->DefCaptionFont()->Charset());
}

// The frame image behind the text: across the caption with FFullFrame,
// else as wide as the text plus the frame's margins.
void TbsSkinCaptionObject::DrawTextFrame(TCanvas* Cnvs, int32_t TextX, int32_t TextY, int32_t TextWidth, int32_t DX,
                                         bool AActive) {
  if (FObjectPicture == nullptr) return;
  // The active look falls back to the normal frame when the skin gives no active frame rectangle.
  const TRect src = AActive && !IsRectEmpty(FActiveFrameRect) ? FActiveFrameRect : FFrameRect;
  int32_t x, w;
  if (FFullFrame) {
    TbsSkinData* skin = FSkinForm->SkinData();
    const int32_t offset = skin != nullptr ? skin->FormInfo.ButtonsOffset : 0;
    x = DX + offset;
    w = FBounds.Width() - 2 * offset;
  } else {
    x = TextX - FFrameTextRect.Left;
    // The frame starts FFrameTextRect.Left before the text and widens by how much the text exceeds
    // the frame's text slot. A 60-wide frame with a 40-wide slot around 100 pixels of text gives w
    // 120.
    w = src.Width() + TextWidth - FFrameTextRect.Width();
  }
  // A full frame whose ButtonsOffset takes half the caption or more gives w of 0 or less, and
  // nothing is drawn.
  if (w <= 0) return;
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(w, src.Height());
  BuildHSkinImage(FFrameLeftOffset, FFrameRightOffset, &b, FObjectPicture, src, w, src.Height(), false);
  Cnvs->Draw(x, TextY - FFrameTextRect.Top, &b);
}

bool TbsSkinCaptionObject::DrawCaptionText(TCanvas* Cnvs, int32_t DX, int32_t DY, bool AActive) {
  TCustomForm* form = FSkinForm->OwnerForm();
  // An OnCaptionPaint handler replaces all text drawing here. Survives' result becomes this
  // method's result, and StateImage gives up when it is false.
  if (TbsSkinForm* const skinForm = FSkinForm; skinForm->OnCaptionPaint) {
    const TRect r{DX, DY, DX + FBounds.Width(), DY + FBounds.Height()};
    return Survives([&] { skinForm->FireEvent(skinForm->OnCaptionPaint, skinForm, Cnvs, r, AActive); });
  }
  String text = form->Caption();
  if (form->FormStyle() == TFormStyle::fsMDIForm) {
    TCustomForm* child = form->ActiveMDIChild();
    TbsSkinForm* childSkin = child != nullptr ? FindFormSkinForm(child) : nullptr;
    // For an MDI parent whose active child's skin form reports state 2, the child's caption is
    // appended as " - [child]".
    if (childSkin != nullptr && childSkin->WindowState() == 2) text += " - [" + child->Caption() + "]";
  }
  const TRect area = UncoveredTextArea();
  // Having nothing to draw is not a failure, so the method still returns true.
  if (text.empty() || IsRectEmpty(area)) return true;
  SetCaptionFont(Cnvs, AActive ? FActiveFontColor : FFontColor);
  // The text is trimmed before it is measured, so alignment uses the width of the trimmed text.
  TrimTextToWidth(Cnvs, text, area.Width());
  const TSize ext = Cnvs->TextExtent(text);
  int32_t x = area.Left;
  if (FAlignment == TAlignment::taRightJustify) x = area.Right - ext.cx;
  // For example, an area with Left 10 and width 200 holding text 80 wide gives x = 10 + 100 - 40 =
  // 70.
  if (FAlignment == TAlignment::taCenter) x = area.Left + area.Width() / 2 - ext.cx / 2;
  x += DX;
  const int32_t y = area.Top + area.Height() / 2 - ext.cy / 2 + DY;
  Cnvs->Brush()->SetStyle(TBrushStyle::bsClear);
  // The frame goes down before any text so that the text lies on top of it.
  if (!IsRectEmpty(FFrameRect)) DrawTextFrame(Cnvs, x, y, ext.cx, DX, AActive);
  auto out = [&](int32_t OX, int32_t OY, TColor C) {
    Cnvs->Font()->SetColor(C);
    TRect r{x + OX, y + OY, x + OX, y + OY};
    // DT_CALCRECT grows the empty rectangle at the text's origin to the text's size, and the
    // second call draws into that rectangle.
    DrawText(Cnvs->Handle(), text, &r, DT_CALCRECT | DT_SINGLELINE);
    DrawText(Cnvs->Handle(), text, &r, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  };
  // The light copy is offset up-left and the shadow down-right, and the main colour is drawn last
  // so it stays on top.
  if (FLight) out(-1, -1, AActive ? FActiveLightColor : FLightColor);
  if (FShadow) out(1, 1, AActive ? FActiveShadowColor : FShadowColor);
  out(0, 0, AActive ? FActiveFontColor : FFontColor);
  Cnvs->Brush()->SetStyle(TBrushStyle::bsSolid);
  return true;
}

// The text is drawn at 0,0 on the state image. An empty image is returned without text, and
// nullptr is returned only when DrawCaptionText returns false.
std::unique_ptr<TBitmap> TbsSkinCaptionObject::StateImage(const TRect& Src, TBitmap* Picture, bool TextActive) {
  auto b = BuildCaptionImage(Src, Picture);
  if (!b->Empty() && !DrawCaptionText(b->Canvas(), 0, 0, TextActive)) return nullptr;
  return b;
}

void TbsSkinCaptionObject::DrawBitmap(TCanvas* Cnvs, TBitmap* B, bool InactiveEffect) {
  if (B->Empty()) return;
  TbsSkinData* skin = FSkinForm->SkinData();
  // The inactive effect applies only when the caller asks for it and the skin has
  // AutoRenderingInActiveImage set.
  if (!InactiveEffect || skin == nullptr || !skin->FormInfo.AutoRenderingInActiveImage) {
    Cnvs->Draw(FBounds.Left, FBounds.Top, B);
    return;
  }
  auto e = TbsEffectBmp::CreateFromHandle(B->Handle());
  ApplyInactiveEffect(e.get(), skin->FormInfo.InActiveEffect);
  e->Draw(Cnvs->Handle(), FBounds.Left, FBounds.Top);
}

void TbsSkinCaptionObject::Draw(TCanvas* Cnvs, bool) {
  // Drawing has three paths, tried in this order: a running animation, a morph under way, then the
  // settled state.
  if (IsRectEmpty(FBounds)) return;
  TBitmap* main = FSourcePicture;
  if (AnimationRunning()) {
    // The text keeps the look of the state being left.
    if (auto b = StateImage(AnimationFrame(FCurFrame), FObjectPicture, !FHot)) DrawBitmap(Cnvs, b.get(), false);
    return;
  }
  const bool morphs = CanMorph();
  // Both state images are built in full; the normal one is dimmed while inactive and is blended
  // toward the hover one by FMorphPos.
  if (morphs && MorphUnderWay() && !IsRectEmpty(FHoverRect)) {
    auto normal = StateImage(FNormalRect, main, false);
    if (!normal) return;
    auto hover = StateImage(FHoverRect, FObjectPicture, true);
    if (!hover) return;
    TbsSkinData* skin = FSkinForm->SkinData();
    auto n = TbsEffectBmp::CreateFromHandle(normal->Handle());
    if (!FHot && skin->FormInfo.AutoRenderingInActiveImage) ApplyInactiveEffect(n.get(), skin->FormInfo.InActiveEffect);
    auto h = TbsEffectBmp::CreateFromHandle(hover->Handle());
    MorphByKind(n.get(), h.get(), FMorphPos, FMorphStyle);
    n->Draw(Cnvs->Handle(), FBounds.Left, FBounds.Top);
    return;
  }
  const bool rich = morphs || CanAnimate() || FStretchEffect;
  // With no hover image, or an inactive caption and no effects, only the text is drawn straight
  // onto the canvas, with no caption image behind it.
  if (IsRectEmpty(FHoverRect) || (!FHot && !rich)) {
    DrawCaptionText(Cnvs, FBounds.Left, FBounds.Top, FHot);
    return;
  }
  if (auto b = StateImage(FHot ? FHoverRect : FNormalRect, FHot ? FObjectPicture : main, FHot))
    DrawBitmap(Cnvs, b.get(), !FHot);
}

void TbsSkinCaptionObject::MouseDown(int32_t X, int32_t Y, TMouseButton Button) {
  FSkinForm->FireObjectMouseDown(this, X, Y, Button);
}

void TbsSkinCaptionObject::MouseUp(int32_t X, int32_t Y, TMouseButton Button) {
  FSkinForm->FireObjectMouseUp(this, X, Y, Button);
}

void TbsSkinCaptionObject::MouseEnter() {
  // The flag is set before the form's event fires, so a handler already sees the new hover state.
  FMouseOver = true;
  FSkinForm->FireObjectMouseEnter(this);
}

void TbsSkinCaptionObject::MouseLeave() {
  FMouseOver = false;
  FSkinForm->FireObjectMouseLeave(this);
}

// ---- The form's side ----------------------------------------------------------------------------------

// The first caption whose state differs takes the form's; the events fire
// every time.
bool TbsSkinForm::UpdateCaptionActive(bool Animate) {
  const bool active = IsFormActive();
  // Only caption objects whose FHot differs from the form's activity are considered.
  for (auto& o : FObjects) {
    auto* c = dynamic_cast<TbsSkinCaptionObject*>(o.get());
    if (c == nullptr || c->FHot == active) continue;
    c->FHot = active;
    if (Animate) {
      if (c->CanAnimate()) {
        c->FAnimElapsed = 25;
        // Activation plays from frame 1 upward. Deactivation plays down from the last frame when
        // FInactiveAnimation is set, else it starts at 0 and so has nothing to play.
        c->FCurFrame = active ? 1 : c->FInactiveAnimation ? c->FFrameCount : 0;
        FAnimateTimer->SetEnabled(true);
      }
      // A paint handler that sets another skin leaves its caption as it is.
      bool stands = true;
      if (!c->Survives([&] { stands = RepaintFrame(); })) {
        // When Survives reports false and stands is false, the method returns false and skips the
        // activation events; otherwise the loop stops and the event still fires.
        if (!stands) return false;
        break;
      }
      if (c->CanMorph()) FMorphTimer->SetEnabled(true);
    } else if (c->CanMorph()) {
      // Without animation the morph jumps straight to its end position.
      c->FMorphPos = active ? 1 : 0;
    }
    // At most one caption changes per call.
    break;
  }
  return FireEvent(active ? OnActivate : OnDeActivate, this);
}
