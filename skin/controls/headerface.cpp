/*
 * Paints header sections from a copy of a skin button description, or in a plain look when there
 * is none. Read copies the description's points, rectangles, stretch settings and font into the
 * object. PaintSection then draws the face into an off-screen bitmap, sets the font and lets the
 * caller's content callback draw before copying the bitmap to the target canvas. PaintFittedFace
 * and PaintSkinFace choose between the three-part and the corner-point builders, and stretch a
 * face of the skin's height to the section where the fit asks for it. DrawContent is static and
 * can serve as that callback.
 */
#include "skin/controls/headerface.h"

#include "platform/vcl/imglist.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skincontroldata.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"

namespace {

const TColor kPlainHotFrame = TColor(0x800000);
const TColor kPlainDownFill = TColor(0xB59385);
const TColor kPlainHotFill = TColor(0xD2BDB6);
// Room between a section's image and its text.
constexpr int32_t kImageGap = 10;

}  // namespace

void TbsHeaderFace::Read(TbsSkinData* SkinData, const String& Name) {
  FSkinData = SkinData;
  FIndex = SkinDescriptionIndex(SkinData, Name);
  // An unknown name leaves FIndex at -1, so Skinned answers false. The other fields keep whatever
  // an earlier Read set.
  if (FIndex == -1) return;
  auto* D = dynamic_cast<TbsDataSkinButtonControl*>(SkinData->ControlDescriptions[size_t(FIndex)].get());
  // A description of another kind clears the picture, so Skinned answers false even though an
  // index was found.
  if (D == nullptr) {
    FSourcePicture = nullptr;
    return;
  }
  FSourcePicture = SkinActivePicture(SkinData, D->PictureIndex);
  FLTPoint = D->LeftTopPoint;
  FRTPoint = D->RightTopPoint;
  FLBPoint = D->LeftBottomPoint;
  FRBPoint = D->RightBottomPoint;
  FSkinRect = D->SkinRect;
  FClientRect = D->ClientRect;
  // Missing state rectangles fall back in a chain: pressed to hot, and hot to normal.
  FActiveSkinRect = IsNullRect(D->ActiveSkinRect) ? D->SkinRect : D->ActiveSkinRect;
  FDownSkinRect = IsNullRect(D->DownSkinRect) ? FActiveSkinRect : D->DownSkinRect;
  FStretchEffect = D->StretchEffect;
  FLeftStretch = D->LeftStretch;
  FTopStretch = D->TopStretch;
  FRightStretch = D->RightStretch;
  FBottomStretch = D->BottomStretch;
  FStretchType = D->StretchType;
  FFontName = D->FontName;
  FFontStyle = D->FontStyle;
  FFontHeight = D->FontHeight;
  FFontColor = D->FontColor;
  FActiveFontColor = D->ActiveFontColor;
  FDownFontColor = D->DownFontColor;
}

void TbsHeaderFace::PaintSection(TCanvas* C, const TRect& R, bool Active, bool Pressed, bool UseSkinFont,
                                 TFont* DefaultFont, const TContent& Content) const {
  const int32_t w = RectWidth(R);
  const bool skinned = Skinned();
  // The bitmap keeps the skin's height only for a three-part face in the SkinHeight fit. It is
  // drawn at R.Top, so it may be taller or shorter than R.
  const bool skinHeight = skinned && !HasBottomCorner() && FFit == TFit::SkinHeight;
  const int32_t h = skinHeight ? RectHeight(FSkinRect) : RectHeight(R);
  if (w <= 0 || h <= 0) return;
  TBitmap B;
  B.SetSize(w, h);
  TCanvas* bc = B.Canvas();
  // The plain look writes 2 pixels inside its frame.
  TRect content{2, 2, w - 2, h - 2};
  if (!skinned) {
    PaintPlainFace(bc, w, h, Active, Pressed);
  } else {
    PaintFittedFace(&B, Pressed ? FDownSkinRect : (Active ? FActiveSkinRect : FSkinRect), w, h, false);
    // The skin's margins are kept at the section's size. With a skin 60 wide and a client right
    // edge of 55, a section 100 wide gets a content right edge of 95.
    content = TRect{FClientRect.Left, FClientRect.Top, w - (RectWidth(FSkinRect) - FClientRect.Right),
                    h - (RectHeight(FSkinRect) - FClientRect.Bottom)};
  }
  // The Section fit replaces either content rectangle with the section inset 5 pixels at the
  // sides, at full height.
  if (FFit == TFit::Section) content = TRect{5, 0, w - 5, h};
  SetFont(bc, Active, Pressed, UseSkinFont, DefaultFont);
  Content(bc, content);
  C->Draw(R.Left, R.Top, &B);
}

void TbsHeaderFace::PaintPlainFace(TCanvas* C, int32_t W, int32_t H, bool Active, bool Pressed) const {
  C->Brush()->SetStyle(TBrushStyle::bsSolid);
  C->Brush()->SetColor(Pressed ? kPlainDownFill : (Active ? kPlainHotFill : clBtnFace));
  C->FillRect(TRect{0, 0, W, H});
  C->Brush()->SetColor(Pressed || Active ? kPlainHotFrame : clBtnShadow);
  C->FrameRect(TRect{0, 0, W, H});
}

void TbsHeaderFace::PaintSkinFace(TBitmap* B, const TRect& Src, int32_t W, int32_t H, bool OpenRight) const {
  if (!HasBottomCorner()) {
    // lo and ro are the fixed left and right parts of a three-part face: the left corner's X, and
    // the skin's width less the right corner's X.
    const int32_t lo = FLTPoint.X, ro = RectWidth(FSkinRect) - FRTPoint.X;
    if (OpenRight)
      BuildHSkinImageOpenRight(lo, ro, B, FSourcePicture, Src, W, H, FStretchEffect);
    else
      BuildHSkinImage(lo, ro, B, FSourcePicture, Src, W, H, FStretchEffect);
    return;
  }
  // Corner points on the right or bottom move by the size difference. A 60 x 20 skin drawn at 100
  // x 24 gives dW 40 and dH 4, so a right-top X of 50 becomes 90.
  const int32_t dW = W - RectWidth(FSkinRect), dH = H - RectHeight(FSkinRect);
  const TPoint NRT{FRTPoint.X + dW, FRTPoint.Y};
  const TPoint NLB{FLBPoint.X, FLBPoint.Y + dH};
  const TPoint NRB{FRBPoint.X + dW, FRBPoint.Y + dH};
  const TRect NCR{FClientRect.Left, FClientRect.Top, FClientRect.Right + dW, FClientRect.Bottom + dH};
  auto build = OpenRight ? &BuildSkinImageOpenRight : &BuildSkinImage;
  build(FLTPoint, FRTPoint, FLBPoint, FRBPoint, FClientRect, FLTPoint, NRT, NLB, NRB, NCR, B, FSourcePicture, Src, W, H,
        true, FLeftStretch, FTopStretch, FRightStretch, FBottomStretch, FStretchEffect, FStretchType);
}

void TbsHeaderFace::PaintFittedFace(TBitmap* B, const TRect& Src, int32_t W, int32_t H, bool OpenRight) const {
  // Only the Section fit with a three-part face stretches. Every other face is built directly at W
  // x H.
  if (!StretchesFace()) return PaintSkinFace(B, Src, W, H, OpenRight);
  TBitmap face;
  // The face is built at the skin's height and then stretched vertically to H.
  face.SetSize(W, RectHeight(FSkinRect));
  PaintSkinFace(&face, Src, W, face.Height(), OpenRight);
  B->Canvas()->StretchDraw(TRect{0, 0, W, H}, &face);
}

void TbsHeaderFace::SetFont(TCanvas* C, bool Active, bool Pressed, bool UseSkinFont, TFont* DefaultFont) const {
  const bool skinned = Skinned();
  SetSkinControlFont(C->Font(), skinned && UseSkinFont, FFontName, FFontHeight, FFontStyle, DefaultFont, FSkinData);
  // Only a skinned face sets the state colours; the plain look keeps the colour SetSkinControlFont
  // gave.
  if (skinned) C->Font()->SetColor(Pressed ? FDownFontColor : (Active ? FActiveFontColor : FFontColor));
  // A clear brush keeps the text from filling its background over the face.
  C->Brush()->SetStyle(TBrushStyle::bsClear);
}

void TbsHeaderFace::DrawContent(TCanvas* C, String Text, TAlignment Align, TCustomImageList* Images, int32_t ImageIndex,
                                bool Enabled, const TRect& R) {
  // The image is drawn only when the index lies within the list.
  const bool image = Images != nullptr && ImageIndex >= 0 && ImageIndex < Images->Count();
  const int32_t iw = image ? Images->Width() + kImageGap : 0;
  const String full = Text;
  // The text is trimmed to the width left after the image and its gap.
  TrimTextToWidth(C, Text, RectWidth(R) - iw);
  const int32_t tw = C->TextWidth(Text);
  int32_t x = R.Left;
  // Alignment applies only to text that was not cut; cut text starts at R.Left. Centred example: R
  // from 0 to 100, text 40 wide and image room 26 give x = 50 - 33 = 17.
  if (Text == full && Align == TAlignment::taRightJustify)
    x = R.Right - tw - (image ? iw : kImageGap);
  else if (Text == full && Align == TAlignment::taCenter)
    x = R.Left + RectWidth(R) / 2 - (tw + iw) / 2;
  if (image) {
    Images->Draw(C, x, R.Top + (RectHeight(R) - Images->Height()) / 2, ImageIndex, Enabled);
    x += iw;
  }
  const int32_t y = R.Top + (RectHeight(R) - C->TextHeight(Text)) / 2;
  C->TextRect(R, x, y, Text);
}

void TbsHeaderFace::PaintFiller(TCanvas* C, int32_t Left, int32_t Width, int32_t Height) const {
  // The filler reaches one pixel past Width: Left 300 and Width 400 give a strip 101 wide.
  const int32_t w = Width + 1 - Left, h = Height;
  if (w <= 0 || h <= 0) return;
  if (!Skinned()) {
    C->Brush()->SetStyle(TBrushStyle::bsSolid);
    C->Brush()->SetColor(clBtnFace);
    C->FillRect(TRect{Left, 0, Left + w, h});
    C->Brush()->SetColor(clBtnShadow);
    C->FrameRect(TRect{Left, 0, Left + w, h});
    return;
  }
  TBitmap B;
  // In the SkinHeight fit with a three-part face, the filler keeps the skin's height, as the
  // sections do.
  B.SetSize(w, HasBottomCorner() || FFit == TFit::Section ? h : RectHeight(FSkinRect));
  // The filler always uses the normal face, built open at the right so it shows no right edge.
  PaintFittedFace(&B, FSkinRect, B.Width(), B.Height(), true);
  C->Draw(Left, 0, &B);
}
