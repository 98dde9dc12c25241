/*
 * Places a glyph and a caption inside a button rectangle and draws them. CalcButtonLayout does the
 * geometry: with a Margin, the glyph is pinned that far from its edge and the text follows after
 * Spacing; with Margin -1, glyph, spacing and text are centred as one block. LayOut measures the
 * word-wrapped caption in the room the glyph leaves and applies the pressed offset.
 * DrawImageAndText, which draws an image-list picture, and DrawGlyphAndText, which draws one frame
 * of a glyph strip, both use LayOut and DrawCaption.
 */
#include "skin/engine/controlbase/glyphlayout.h"

#include "platform/gui/text.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/imglist.h"
#include "skin/engine/data/skinimage.h"

void CalcButtonLayout(TbsButtonLayout Layout, const TRect& R, int32_t GlyphWidth, int32_t GlyphHeight,
                      int32_t TextWidth, int32_t TextHeight, int32_t Margin, int32_t Spacing, TPoint& GlyphPos,
                      TPoint& TextPos) {
  const int32_t GW = GlyphWidth, GH = GlyphHeight, TW = TextWidth, TH = TextHeight;
  const int32_t CX = R.Left + Div(R.Width(), 2), CY = R.Top + Div(R.Height(), 2);
  // For example, with the glyph left in (0,0,100,20), GW 16, TW 40 and Spacing 4, Margin 5 puts
  // the glyph at X 5 and the text at 5 + 16 + 4 = 25.
  if (Margin != -1) {
    switch (Layout) {
      case TbsButtonLayout::blGlyphLeft:
        GlyphPos = {R.Left + Margin, CY - Div(GH, 2)};
        TextPos = {R.Left + Margin + GW + Spacing, CY - Div(TH, 2)};
        break;
      case TbsButtonLayout::blGlyphRight:
        GlyphPos = {R.Right - Margin - GW, CY - Div(GH, 2)};
        TextPos = {GlyphPos.X - Spacing - TW, CY - Div(TH, 2)};
        break;
      case TbsButtonLayout::blGlyphTop:
        GlyphPos = {CX - Div(GW, 2), R.Top + Margin};
        TextPos = {CX - Div(TW, 2), GlyphPos.Y + GH + Spacing};
        break;
      case TbsButtonLayout::blGlyphBottom:
        GlyphPos = {CX - Div(GW, 2), R.Bottom - Margin - GH};
        TextPos = {CX - Div(TW, 2), GlyphPos.Y - Spacing - TH};
        break;
    }
    return;
  }
  // These are half of the block along each axis. With the glyph left in (0,0,100,20), GW 16, TW 40
  // and Spacing 4, this gives CX 50 and HW 30, so the glyph sits at X 20 and the text at X 40,
  // which centres the 60-wide block.
  const int32_t HW = Div(GW + TW + Spacing, 2), HH = Div(TH + GH + Spacing, 2);
  switch (Layout) {
    case TbsButtonLayout::blGlyphLeft:
      GlyphPos = {CX - HW, CY - Div(GH, 2)};
      TextPos = {CX + HW - TW, CY - Div(TH, 2)};
      break;
    case TbsButtonLayout::blGlyphRight:
      GlyphPos = {CX + HW - GW, CY - Div(GH, 2)};
      TextPos = {CX - HW, CY - Div(TH, 2)};
      break;
    case TbsButtonLayout::blGlyphTop:
      GlyphPos = {CX - Div(GW, 2), CY - HH};
      TextPos = {CX - Div(TW, 2), CY + HH - TH};
      break;
    case TbsButtonLayout::blGlyphBottom:
      GlyphPos = {CX - Div(GW, 2), CY + HH - GH};
      TextPos = {CX - Div(TW, 2), CY - HH};
      break;
  }
}

int32_t GlyphNumFor(bool ADown, bool AMouseIn, TbsNumGlyphs NumGlyphs, bool Enabled) {
  // The function picks frame 3 for down under the mouse, frame 4 for the mouse over, frame 2 when
  // disabled, and 1 otherwise, each only if the strip has that frame. With 2 frames, for example,
  // a pressed, hovered, enabled button falls through to 1.
  if (ADown && AMouseIn && NumGlyphs > 2) return 3;
  if (AMouseIn && NumGlyphs > 3) return 4;
  if (Enabled || NumGlyphs < 2) return 1;
  return 2;
}

namespace {

// Picture and caption placed in R: the caption measured with word breaks in
// the room the picture leaves.
struct TGlyphTextLayout {
  TPoint GlyphPos, TextPos;
  int32_t TW = 0, TH = 0;
};

TGlyphTextLayout LayOut(TCanvas* Canvas, const TRect& R, int32_t Margin, int32_t Spacing, TbsButtonLayout Layout,
                        const String& Caption, int32_t GW, int32_t GH, bool Down) {
  TGlyphTextLayout L;
  if (!Caption.empty()) {
    const bool beside = Layout == TbsButtonLayout::blGlyphLeft || Layout == TbsButtonLayout::blGlyphRight;
    // Side-by-side layouts give up the glyph's width and stacked ones its height; DT_CALCRECT only
    // measures the text, adjusting TR without drawing.
    TRect TR{0, 0, R.Width() - (beside ? GW : 0), R.Height() - (beside ? 0 : GH)};
    DrawText(Canvas->Handle(), Caption.c_str(), int32_t(Caption.size()), &TR,
             DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
    L.TW = TR.Width();
    L.TH = TR.Height();
  }
  // A clear brush lets the caption draw over the button background without filling it.
  Canvas->Brush()->SetStyle(TBrushStyle::bsClear);
  CalcButtonLayout(Layout, R, GW, GH, L.TW, L.TH, Margin, Spacing, L.GlyphPos, L.TextPos);
  // Pressed buttons shift both glyph and text one pixel right and down.
  if (Down) {
    L.GlyphPos = {L.GlyphPos.X + 1, L.GlyphPos.Y + 1};
    L.TextPos = {L.TextPos.X + 1, L.TextPos.Y + 1};
  }
  return L;
}

void DrawCaption(TCanvas* Canvas, const String& Caption, const TGlyphTextLayout& L) {
  if (Caption.empty()) return;
  TRect TR{L.TextPos.X, L.TextPos.Y, L.TextPos.X + L.TW + 2, L.TextPos.Y + L.TH};
  DrawText(Canvas->Handle(), Caption.c_str(), int32_t(Caption.size()), &TR,
           DT_EXPANDTABS | DT_WORDBREAK | DT_VCENTER | DT_CENTER);
}

}  // namespace

void DrawImageAndText(TCanvas* Canvas, const TRect& R, int32_t Margin, int32_t Spacing, TbsButtonLayout Layout,
                      const String& Caption, int32_t ImageIndex, TCustomImageList* ImageList, bool Down, bool Enabled) {
  // An out-of-range index is laid out as if there were no image, so the caption gets the whole
  // room.
  const bool hasImage = ImageList != nullptr && ImageIndex >= 0 && ImageIndex < ImageList->Count();
  const int32_t GW = hasImage ? ImageList->Width() : 0, GH = hasImage ? ImageList->Height() : 0;
  const TGlyphTextLayout L = LayOut(Canvas, R, Margin, Spacing, Layout, Caption, GW, GH, Down);
  DrawCaption(Canvas, Caption, L);
  if (hasImage) ImageList->Draw(Canvas, L.GlyphPos.X, L.GlyphPos.Y, ImageIndex, Enabled);
}

void DrawGlyphAndText(TCanvas* Canvas, const TRect& R, int32_t Margin, int32_t Spacing, TbsButtonLayout Layout,
                      const String& Caption, TBitmap* Glyph, TbsNumGlyphs NumGlyphs, int32_t GlyphNum, bool Down) {
  const bool hasGlyph = Glyph != nullptr && !Glyph->Empty() && NumGlyphs > 0;
  // The strip holds NumGlyphs frames side by side, so a 64-wide strip with 4 frames gives GW 16.
  const int32_t GW = hasGlyph ? Div(Glyph->Width(), NumGlyphs) : 0, GH = hasGlyph ? Glyph->Height() : 0;
  const TGlyphTextLayout L = LayOut(Canvas, R, Margin, Spacing, Layout, Caption, GW, GH, Down);
  DrawCaption(Canvas, Caption, L);
  if (hasGlyph) DrawStripGlyph(Canvas, L.GlyphPos.X, L.GlyphPos.Y, Glyph, NumGlyphs, GlyphNum);
}
