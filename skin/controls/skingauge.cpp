/*
 * Keeps a value clamped between two bounds and paints it as the filled part of a progress area,
 * either as a plain framed bar or from a skin description. The setters store state and repaint.
 * Painting reads the description in GetSkinData, sizes the progress area in CalcSize, and gets the
 * filled rectangle from FillRect and PartOf. The skinned image is the frame composed from the
 * picture plus a bar that DrawBar builds from two caps and a tiled or stretched middle, with the
 * text from GaugeText drawn last.
 */
#include "skin/controls/skingauge.h"

#include <algorithm>

#include "platform/gui/syscolors.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "skin/engine/data/skindraw.h"

namespace {

// Fill colour of the bar in the plain, unskinned image.
constexpr TColor BarFill = TColor(0xD2BDB6);

}  // namespace

TbsSkinGauge::TbsSkinGauge(TComponent* AOwner) : TbsSkinCustomControl(AOwner) {
  SetBounds(Left(), Top(), 100, 20);
  SetSkinDataName("gauge");
}

// ---- Values ----------------------------------------------------------------------------

void TbsSkinGauge::SetMinValue(int32_t Value) {
  // Only the value follows the new bound, never MaxValue, so MinValue may end above MaxValue; the
  // repaint happens even when nothing changed.
  FMinValue = Value;
  if (FValue < Value) FValue = Value;
  Repaint();
}

void TbsSkinGauge::SetMaxValue(int32_t Value) {
  FMaxValue = Value;
  if (FValue > Value) FValue = Value;
  Repaint();
}

void TbsSkinGauge::SetValue(int32_t Value) {
  // MaxValue is tested first, so with bounds 60..55 the value 58 becomes 55 but 50 becomes 60.
  const int32_t v = Value > FMaxValue ? FMaxValue : Value < FMinValue ? FMinValue : Value;
  // Returning early skips the repaint, so setting the current value costs no paint.
  if (v == FValue) return;
  FValue = v;
  Repaint();
}

void TbsSkinGauge::SetProgressText(const String& Value) {
  FProgressText = Value;
  Repaint();
}

void TbsSkinGauge::SetShowProgressText(bool Value) {
  FShowProgressText = Value;
  Repaint();
}

void TbsSkinGauge::SetShowPercent(bool Value) {
  FShowPercent = Value;
  Repaint();
}

// Bounds set in either order may leave the value outside them: the part
// done stays within 0..Whole so that no fill is negative or wider than its
// area. In whole numbers: 29 of 100 is 29 %, where the fraction times 100
// in floating point is 28.999... and would be cut to 28.
int64_t TbsSkinGauge::PartOf(int32_t V, int64_t Whole) const {
  // Equal bounds leave no span to divide by; the gauge shows empty and 0 %.
  if (FMaxValue == FMinValue) return 0;
  // In 64 bits, a span between int32 extremes (near 4.3e9) fits, and so does done times Whole.
  const int64_t span = int64_t(FMaxValue) - FMinValue;
  // Clamping between 0 and span in whichever order they stand keeps done / span within 0..1 also
  // for inverted bounds: 60..55 with V 50 gives done -5 of span -5.
  const int64_t done =
      std::clamp<int64_t>(int64_t(V) - FMinValue, std::min<int64_t>(0, span), std::max<int64_t>(0, span));
  // Multiplying before dividing truncates once: 50 of 0..100 over 101 pixels is 5050 / 100 = 50.
  return done * Whole / span;
}

TRect TbsSkinGauge::FillRect(const TRect& A, int32_t V) const {
  TRect R = A;
  if (FVertical)
    R.Top = A.Bottom - int32_t(PartOf(V, RectHeight(A)));
  else
    R.Right = A.Left + int32_t(PartOf(V, RectWidth(A)));
  return R;
}

int32_t TbsSkinGauge::Percent(int32_t V) const {
  const auto p = int32_t(PartOf(V, 100));
  // With a positive span truncation reaches 100 only at V >= MaxValue; inverted bounds such as
  // 60..55 with V 50 also give 100, shown here as 99.
  return p == 100 && V < FMaxValue ? 99 : p;
}

String TbsSkinGauge::GaugeText(int32_t V) const {
  String s;
  // Progress text comes first, as in "Loading 0%"; with both off the string is empty and
  // DrawGaugeText draws nothing.
  if (FShowProgressText) s = FProgressText;
  if (FShowPercent) s += std::to_string(Percent(V)) + "%";
  return s;
}

// ---- Skin data -------------------------------------------------------------------------

void TbsSkinGauge::GetSkinData() {
  // The base call resolves FSkinIndex, read next.
  TbsSkinCustomControl::GetSkinData();
  if (FSkinIndex == -1) return;
  auto* D = dynamic_cast<TbsDataSkinGaugeControl*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  // A description of another kind leaves the previous fields as they were.
  if (D == nullptr) return;
  if (!FUseSkinSize && D->MaskPictureIndex != -1) FMaskPicture = nullptr;
  FVertical = D->Vertical;
  FFillRect = D->ProgressRect;
  FProgressArea = D->ProgressArea;
  FBeginOffset = D->BeginOffset;
  FEndOffset = D->EndOffset;
  FFontName = D->FontName;
  FFontStyle = D->FontStyle;
  FFontHeight = D->FontHeight;
  FFontColor = D->FontColor;
  FProgressTransparent = D->ProgressTransparent;
  FProgressTransparentColor = D->ProgressTransparentColor;
  FProgressStretch = D->ProgressStretch;
}

void TbsSkinGauge::CalcSize(int32_t& AWidth, int32_t& AHeight) {
  // Saved because the base call overwrites both with the skin size.
  const int32_t askedW = AWidth, askedH = AHeight;
  TbsSkinCustomControl::CalcSize(AWidth, AHeight);
  FSkinWidth = AWidth;
  FSkinHeight = AHeight;
  FNewProgressArea = FProgressArea;
  // Resize modes 1 to 3 stretch the progress area along its axis by as much as the control
  // outgrows FSkinRect: a skin rect 40 wide in a control 105 wide moves Right by 65.
  if (FSkinIndex != -1 && FResizeMode >= 1 && FResizeMode <= 3) {
    if (FVertical)
      FNewProgressArea.Bottom += AHeight - RectHeight(FSkinRect);
    else
      FNewProgressArea.Right += AWidth - RectWidth(FSkinRect);
  }
  // Free size keeps the asked size, while FSkinWidth and FSkinHeight keep the one Paint composes
  // at.
  if (!FUseSkinSize) {
    AWidth = askedW;
    AHeight = askedH;
  }
}

// ---- Painting --------------------------------------------------------------------------

void TbsSkinGauge::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_ERASEBKGND) {
    // Paints straight into the erase DC outside WM_PAINT; Result 1 reports the background as
    // erased.
    if (!FInPaintMessage && Message.WParam != 0) PaintWindow(reinterpret_cast<HDC>(Message.WParam));
    Message.Result = 1;
    return;
  }
  TbsSkinCustomControl::Dispatch(Message);
}

void TbsSkinGauge::Paint() {
  if (Width() < 1 || Height() < 1) return;
  // Skin data and progress area are refreshed on every paint, so they follow skin and size
  // changes.
  GetSkinData();
  int32_t w = Width(), h = Height();
  CalcSize(w, h);
  // Only a freely sized gauge with a skin picture takes the stretching path below.
  if (FUseSkinSize || FSkinIndex == -1 || FPicture == nullptr) {
    PaintImage();
    return;
  }
  // Free size: the image at the description's size, stretched; the text at
  // its own size on top.
  const int32_t v = GetGaugeValue();
  TBitmap skin, B;
  skin.SetSize(FSkinWidth, FSkinHeight);
  const bool text = ComposeSkinned(&skin, v);
  B.SetSize(Width(), Height());
  B.Canvas()->StretchDraw(TRect{0, 0, Width(), Height()}, &skin);
  // Drawn after stretching, so at 120 x 30 from a 10-pixel-high skin the bar triples but the text
  // does not.
  if (text) DrawGaugeText(B.Canvas(), v, true);
  Canvas()->Draw(0, 0, &B);
}

void TbsSkinGauge::CreateControlDefaultImage(TBitmap* B) {
  TCanvas* C = B->Canvas();
  const TRect R{0, 0, B->Width(), B->Height()};
  C->Brush()->SetStyle(TBrushStyle::bsSolid);
  C->Brush()->SetColor(clWindow);
  C->FillRect(R);
  C->Brush()->SetColor(clBtnShadow);
  C->FrameRect(R);
  const int32_t v = GetGaugeValue();
  const TRect F = FillRect(TRect{1, 1, R.Right - 1, R.Bottom - 1}, v);
  // At the minimum the fill is empty and only the window colour shows.
  if (!IsNullRect(F)) {
    C->Brush()->SetColor(BarFill);
    C->FillRect(F);
  }
  DrawGaugeText(C, v, false);
}

void TbsSkinGauge::CreateControlSkinImage(TBitmap* B) {
  if (FPicture == nullptr) {
    CreateControlDefaultImage(B);
    return;
  }
  const int32_t v = GetGaugeValue();
  if (ComposeSkinned(B, v)) DrawGaugeText(B->Canvas(), v, true);
}

bool TbsSkinGauge::ComposeSkinned(TBitmap* B, int32_t V) {
  ComposeSkinImage(B, FPicture, FSkinRect, B->Width(), B->Height(), true);
  const TRect F = FillRect(FNewProgressArea, V);
  // An empty fill is no failure: the frame alone shows and the text still follows.
  if (IsNullRect(F)) return true;
  TBitmap G;
  G.SetPixelFormat(TPixelFormat::pf24bit);
  G.SetSize(RectWidth(F), RectHeight(F));
  if (!DrawBar(&G)) return false;
  if (FProgressTransparent) {
    // Pixels of the keyed colour let the frame show through the bar.
    G.SetTransparentColor(FProgressTransparentColor);
    G.SetTransparent(true);
  }
  B->Canvas()->Draw(F.Left, F.Top, &G);
  return true;
}

// The bar: fixed caps from the ends of the progress picture, its middle
// tiled from the start of the axis (bottom for vertical) or stretched.
bool TbsSkinGauge::DrawBar(TBitmap* G) {
  TCanvas* C = G->Canvas();
  TCanvas* P = FPicture->Canvas();
  const TRect& PR = FFillRect;
  const int32_t GW = G->Width(), GH = G->Height(), bo = FBeginOffset, eo = FEndOffset;
  if (!FVertical) {
    const TRect S{PR.Left + bo, PR.Top, PR.Right - eo, PR.Bottom};
    const int32_t band = GW - bo - eo, len = RectWidth(S);
    if (band > 0) {
      // A band to fill with no middle in the picture ends the bar unpainted.
      if (len <= 0) return false;
      if (FProgressStretch) {
        C->CopyRect(TRect{bo, 0, bo + band, GH}, P, S);
      } else {
        // Tiles start after the begin cap and the last is cut at the band's end: a 50-pixel fill
        // with 3-pixel caps leaves 44 pixels, a 24-pixel tile at x 3 and a 20-pixel one at x 27.
        for (int32_t i = 0; i <= Div(band, len); ++i) {
          const int32_t x = bo + i * len, w = IntMin(len, bo + band - x);
          if (w > 0) C->CopyRect(TRect{x, 0, x + w, GH}, P, TRect{S.Left, S.Top, S.Left + w, S.Bottom});
        }
      }
    }
    // Caps are copied after the middle and cover it; when the fill is narrower than both caps, the
    // end cap lies over the begin cap.
    C->CopyRect(TRect{0, 0, bo, GH}, P, TRect{PR.Left, PR.Top, PR.Left + bo, PR.Bottom});
    C->CopyRect(TRect{GW - eo, 0, GW, GH}, P, TRect{PR.Right - eo, PR.Top, PR.Right, PR.Bottom});
    return true;
  }
  const TRect S{PR.Left, PR.Top + bo, PR.Right, PR.Bottom - eo};
  const int32_t band = GH - bo - eo, len = RectHeight(S);
  if (band > 0) {
    if (len <= 0) return false;
    if (FProgressStretch) {
      C->CopyRect(TRect{0, bo, GW, bo + band}, P, S);
    } else {
      for (int32_t i = 0; i <= Div(band, len); ++i) {
        // Vertical tiles stand on the end cap and go upwards; the topmost keeps only its lower
        // rows.
        const int32_t bottom = GH - eo - i * len, h = IntMin(len, bottom - bo);
        if (h > 0) C->CopyRect(TRect{0, bottom - h, GW, bottom}, P, TRect{S.Left, S.Bottom - h, S.Right, S.Bottom});
      }
    }
  }
  C->CopyRect(TRect{0, 0, GW, bo}, P, TRect{PR.Left, PR.Top, PR.Right, PR.Top + bo});
  C->CopyRect(TRect{0, GH - eo, GW, GH}, P, TRect{PR.Left, PR.Bottom - eo, PR.Right, PR.Bottom});
  return true;
}

void TbsSkinGauge::DrawGaugeText(TCanvas* C, int32_t V, bool Skinned) {
  const String s = GaugeText(V);
  if (s.empty()) return;
  if (Skinned) {
    SetSkinControlFont(C->Font(), FUseSkinFont, FFontName, FFontHeight, FFontStyle, DefaultFont(), FSkinData);
    C->Font()->SetColor(FFontColor);
  } else {
    SetSkinControlFont(C->Font(), false, String(), 0, TFontStyles{}, DefaultFont(), FSkinData);
  }
  // A clear brush leaves the bar visible behind the text.
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  const int32_t tw = C->TextWidth(s), th = C->TextHeight(s);
  const int32_t W = Width(), H = Height();
  if (!FVertical) {
    C->TextOut(Div(W, 2) - Div(tw, 2), Div(H, 2) - Div(th, 2), s);
    return;
  }
  // Orientation is in tenths of a degree, so 900 runs the text upwards; rotated text grows up from
  // its start point, which therefore sits half the text width below the centre.
  C->Font()->SetOrientation(900);
  C->TextOut(Div(W, 2) - Div(th, 2), Div(tw, 2) + Div(H, 2), s);
  // Reset so later text on this canvas is not rotated.
  C->Font()->SetOrientation(0);
}
