// The view's drawing of its objects, kind by kind, and of the grips of the
// selected ones.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/model/containers/ierenderfiltered.h"
#include "imaging/model/pixels/iecanvasroutines.h"
#include "imaging/views/vector/ievect_draw.h"
#include "platform/gui/gdi.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"

namespace {
int32_t RoundI(double V) { return static_cast<int32_t>(Round(V)); }

bool IsRound(const TIEVectObject& O) { return O.NameText && *O.NameText == "Round"; }

TColor RGBPart(TColor C) { return C & 0xFFFFFF; }
}  // namespace

struct TImgVect::TDrawState {
  TIEVectObject& O;
  bool Antialias, MaskPass;
  int32_t Scale;
  TIEBitmap* Layer;
  bool ToView;
  TBitmap* Target;
  TCanvas* Canvas;
  double Z = 1;
  int32_t PenWidth = 1;
  // The mapped corners and the mapped X2 + 1, Y2 + 1.
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X21 = 0, Y21 = 0;
};

int32_t TImgVect::MapX(int32_t X, bool ToView, int32_t Scale) { return (ToView ? BitmapToScreenX(X) : X) * Scale; }
int32_t TImgVect::MapY(int32_t Y, bool ToView, int32_t Scale) { return (ToView ? BitmapToScreenY(Y) : Y) * Scale; }

bool TImgVect::MeetsDisplayedArea(const TRect& Box, int32_t Scale) const {
  const TRect shown{OffsetX * Scale, OffsetY * Scale, (OffsetX + PaintWidth) * Scale, (OffsetY + PaintHeight) * Scale};
  return Box.Left < shown.Right && Box.Right > shown.Left && Box.Top < shown.Bottom && Box.Bottom > shown.Top;
}

// ================================================================================
// One object
// ================================================================================

bool TImgVect::DrawObject(TIEVectObject& Object, hobj, bool Antialias, bool MaskPass, int32_t Scale, TIEBitmap* Layer,
                          bool MapToView, bool Clip, TBitmap* Target) {
  // The model changes here: an image-filled box is always drawn and saved
  // with a one-pixel pen.
  if (Object.Kind == vokBox && Object.ImageFill) Object.PenWidth = 1;
  // Sets the pen and resets the paint box before anything can return early. An invisible object,
  // or with Clip one outside the displayed area, therefore still leaves an empty PaintBox and a
  // fresh PaintMargin, and the call returns false. Only an object that is actually drawn makes it
  // return true.
  TDrawState s{Object, Antialias, MaskPass, Scale, Layer, MapToView, Target, Target->Canvas()};
  // Z is the factor from bitmap pixels to target pixels. Drawing to the view at zoom 200 with
  // Scale 1 gives 2.0; drawing unmapped with Scale 3 gives 3.0.
  s.Z = (MapToView ? Zoom() / 100.0 : 1.0) * Scale;
  // With FZoomObjectsWidth the pen grows with Z, rounded up and never below 1. Width 3 at Z 1.5
  // gives ceil(4.5) = 5, and width 0 gives 1. Otherwise the stored width is used unchanged.
  s.PenWidth =
      FZoomObjectsWidth ? static_cast<int32_t>(std::ceil(std::max(Object.PenWidth * s.Z, 1.0))) : Object.PenWidth;
  s.X1 = MapX(Object.X1, MapToView, Scale), s.Y1 = MapY(Object.Y1, MapToView, Scale);
  s.X2 = MapX(Object.X2, MapToView, Scale), s.Y2 = MapY(Object.Y2, MapToView, Scale);
  // X21/Y21 map the pixel just past X2/Y2, so the exclusive right and bottom edges that GDI shapes
  // take cover the whole last pixel at any zoom. If mapping doubled coordinates, X2 = 10 would
  // give X2 = 20 and X21 = 22.
  s.X21 = MapX(Object.X2 + 1, MapToView, Scale), s.Y21 = MapY(Object.Y2 + 1, MapToView, Scale);
  // A zoomed image covers whole zoomed pixels.
  if (Object.Kind == vokBitmap && s.Z != 1) s.X2 = s.X21 - 1, s.Y2 = s.Y21 - 1;
  TPen* pen = s.Canvas->Pen();
  pen->SetColor(Object.PenColor);
  pen->SetStyle(Object.PenStyle);
  pen->SetWidth(s.PenWidth);
  pen->SetMode(TPenMode::pmCopy);
  // Each kind's drawer grows PaintBox from empty through IEVGrowBox to what it actually covered,
  // and PaintMargin records the pen width that can spill past it.
  Object.PaintBox = IEVEmptyPaintBox;
  Object.PaintMargin = s.PenWidth;
  if ((Object.Flags & vofVisible) == 0) return false;
  // The corners are ordered so an object drawn with X1 > X2 still gets a positive extent; the + 1
  // makes right and bottom exclusive.
  const TRect box{std::min(s.X1, s.X2), std::min(s.Y1, s.Y2), std::max(s.X1, s.X2) + 1, std::max(s.Y1, s.Y2) + 1};
  if (Clip && !MeetsDisplayedArea(box, Scale)) return false;
  DrawKind(s);
  return true;
}

// Lines and label lines take the unmapped object pen width together with Z, while every other kind
// reads the mapped state. A kind not listed draws nothing and leaves PaintBox empty.
void TImgVect::DrawKind(TDrawState& S) {
  TIEVectObject& o = S.O;
  TRect& box = o.PaintBox;
  const TPoint p1{S.X1, S.Y1}, p2{S.X2, S.Y2};
  switch (o.Kind) {
    case vokLine:
    case vokLabelLine: return DrawArrowLine(S.Canvas, p1, p2, S.Z, o.PenWidth, o.EndShape != 0, box);
    case vokBox: return DrawBox(S);
    case vokEllipse: return DrawBox(S);
    case vokArc: return DrawArcObject(S);
    case vokBitmap: return DrawBitmapObject(S);
    case vokText: return DrawTextObject(S);
    case vokMemo: return DrawMemoObject(S);
    case vokRuler: return DrawRulerObject(S);
    case vokPolyline: return DrawPolylineObject(S);
    case vokAngle: return DrawAngleObject(S);
    default: return;
  }
}

// On a layer an image-filled shape is filled by the image through the mask
// pass; a fill in the brush colour would cover that image.
void TImgVect::SetObjectBrush(TDrawState& S) {
  // The brush colour is set even when the style becomes clear, so a later change of style by a
  // drawer still finds the object's colour.
  const bool imageShows = S.O.ImageFill && S.Layer != nullptr && !S.MaskPass;
  S.Canvas->Brush()->SetColor(S.O.BrushColor);
  S.Canvas->Brush()->SetStyle(imageShows ? TBrushStyle::bsClear : S.O.BrushStyle);
}

// The paint box covers the corners before the shape is chosen. An ellipse wins over ImageFill and
// the "Round" name. An image-filled box is not stroked at all but has its pixels masked. The 20 by
// 20 corner rounding does not follow Z.
void TImgVect::DrawBox(TDrawState& S) {
  const TIEVectObject& o = S.O;
  TCanvas* c = S.Canvas;
  SetObjectBrush(S);
  IEVGrowBox(S.O.PaintBox, S.X1, S.Y1);
  IEVGrowBox(S.O.PaintBox, S.X21, S.Y21);
  if (o.Kind == vokEllipse) return c->Ellipse(S.X1, S.Y1, S.X21, S.Y21);
  if (o.ImageFill) return MaskRectWithBrush(S);
  if (IsRound(o)) return c->RoundRect(S.X1, S.Y1, S.X21, S.Y21, 20, 20);
  c->Rectangle(S.X1, S.Y1, S.X21, S.Y21);
}

// Each pixel ANDed with the brush colour; an 8-bit target (a mask) takes the
// colour's red component.
void TImgVect::MaskRectWithBrush(TDrawState& S) {
  // The span is cut to the target, so X1 = -5 starts at column 0 and X21 beyond the width stops at
  // the width. Targets that are neither 8-bit nor 24-bit are left untouched.
  TBitmap* t = S.Target;
  const TColor c = RGBPart(S.O.BrushColor);
  // TColor keeps red in its lowest byte, while 24-bit rows store blue, green, red. So BrushColor
  // 0xFFFF00 gives r = 0 and g = b = 255, clearing red and keeping green and blue.
  const uint8_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  const int32_t x1 = std::max(S.X1, 0), x2 = std::min(S.X21, t->Width());
  const int32_t y1 = std::max(S.Y1, 0), y2 = std::min(S.Y21, t->Height());
  const bool gray = t->PixelFormat() == TPixelFormat::pf8bit;
  if (!gray && t->PixelFormat() != TPixelFormat::pf24bit) return;
  for (int32_t y = y1; y < y2; ++y) {
    auto* row = static_cast<uint8_t*>(t->ScanLine(y));
    for (int32_t x = x1; x < x2; ++x) {
      if (gray) {
        row[x] = r;
        continue;
      }
      uint8_t* px = row + 3 * x;
      px[0] &= b, px[1] &= g, px[2] &= r;
    }
  }
}

// at(A) returns the point at angle A (radians) on the ellipse inscribed in the corners. With X1 =
// 0 and X2 = 50, rx = 25 and at(0) lands at x = 50, half way down. Arc uses these two points only
// to pick where the curve starts and ends.
void TImgVect::DrawArcObject(TDrawState& S) {
  const TIEVectObject& o = S.O;
  const double rx = (S.X2 - S.X1) / 2.0, ry = (S.Y2 - S.Y1) / 2.0;
  auto at = [&](double A) {
    return TPoint{S.X1 + RoundI(rx + rx * std::cos(A)), S.Y1 + RoundI(ry + ry * std::sin(A))};
  };
  const TPoint a = at(o.StartAngle), b = at(o.EndAngle);
  S.Canvas->Arc(S.X1, S.Y1, S.X21, S.Y21, a.X, a.Y, b.X, b.Y);
  IEVGrowBox(S.O.PaintBox, S.X1, S.Y1);
  IEVGrowBox(S.O.PaintBox, S.X21, S.Y21);
}

// The ruler keeps the default font when the object has none. The units per pixel are computed
// separately for X and Y from the object's ruler unit, and the number format comes from the view's
// float precision and digits.
TIEVRuler TImgVect::RulerOf(const TIEVectObject& Object, TPoint Start, TPoint End, double Z) {
  TIEVRuler r;
  r.Start = Start, r.End = End;
  if (Object.Font) r.Font = *Object.Font;
  r.Z = Z;
  r.Style = Object.RulerStyle;
  r.PenWidth = Object.PenWidth;
  r.Colour = Object.PenColor;
  r.Unit = Object.RulerUnit;
  r.UnitPerPixelX = ComputeUnitPerPixelX(Object.RulerUnit);
  r.UnitPerPixelY = ComputeUnitPerPixelY(Object.RulerUnit);
  r.Number = {FFloatPrecision, FFloatDigits};
  return r;
}

// A ruler runs between the two mapped corners themselves, not the exclusive X21/Y21 edge.
void TImgVect::DrawRulerObject(TDrawState& S) {
  DrawRuler(S.Canvas, RulerOf(S.O, {S.X1, S.Y1}, {S.X2, S.Y2}, S.Z), S.O.PaintBox);
}

void TImgVect::DrawAngleObject(TDrawState& S) {
  // The points are copied, so mapping never alters the model. Points still at IEVUnsetPoint stay
  // unmapped so DrawAngle can tell them apart, and the zoomed state pen width is used here.
  std::array<TPoint, 3> p = S.O.AnglePoints;
  for (TPoint& q : p)
    if (q.X != IEVUnsetPoint) q = {MapX(q.X, S.ToView, S.Scale), MapY(q.Y, S.ToView, S.Scale)};
  DrawAngle(S.Canvas, p, S.Z, S.PenWidth, S.O.PenColor, {FFloatPrecision, FFloatDigits}, S.O.PaintBox);
}

// Points live in their own space bounded by PointsBox and are stretched onto X1..X2, Y1..Y2. In
// the test, PointsBox 0..70 and corners 220..290 give sx = 1, so (20, 0) becomes (240, 120). A box
// flat in one axis uses factor 1 on that axis; flat in both, or with no points, nothing is drawn.
void TImgVect::DrawPolylineObject(TDrawState& S) {
  TIEVectObject& o = S.O;
  const TRect& pb = o.PointsBox;
  if (o.Points.empty() || (pb.Left == pb.Right && pb.Top == pb.Bottom)) return;
  const double sx = pb.Right != pb.Left ? double(o.X2 - o.X1) / (pb.Right - pb.Left) : 1;
  const double sy = pb.Bottom != pb.Top ? double(o.Y2 - o.Y1) / (pb.Bottom - pb.Top) : 1;
  // ScreenPoints stay in the object because DrawPolylinePoints later draws its vertex dots from
  // them.
  o.ScreenPoints.resize(o.Points.size());
  for (size_t i = 0; i < o.Points.size(); ++i) {
    const int32_t x = RoundI((o.Points[i].X - pb.Left) * sx) + o.X1, y = RoundI((o.Points[i].Y - pb.Top) * sy) + o.Y1;
    o.ScreenPoints[i] = {MapX(x, S.ToView, S.Scale), MapY(y, S.ToView, S.Scale)};
    IEVGrowBox(o.PaintBox, o.ScreenPoints[i].X, o.ScreenPoints[i].Y);
  }
  TPen* pen = S.Canvas->Pen();
  if (!S.MaskPass) {
    // Inverted pen, so the stroke ANDs the destination with the pen colour.
    pen->SetColor(~RGBPart(o.PenColor) & 0xFFFFFF);
    pen->SetMode(TPenMode::pmMaskNotPen);
  }
  SetObjectBrush(S);
  if (o.Closed)
    S.Canvas->Polygon(o.ScreenPoints);
  else
    S.Canvas->Polyline(o.ScreenPoints);
  // Copy mode is restored so the next object drawn on the shared canvas is not masked.
  pen->SetMode(TPenMode::pmCopy);
  // The points are brought back to unscaled coordinates for the vertex dots, with integer
  // division, so 7 at Scale 2 becomes 3.
  if (S.Scale != 1)
    for (TPoint& p : o.ScreenPoints) p = {p.X / S.Scale, p.Y / S.Scale};
}

// ================================================================================
// Texts
// ================================================================================

bool TImgVect::IsEditedInPlace(const TIEVectObject& Object) { return TextEdit >= 0 && ObjectOf(TextEdit) == &Object; }

// Without text nothing is drawn and PaintBox stays empty. While the object is edited in place only
// a clear frame one pixel outside the box is drawn.
void TImgVect::DrawTextObject(TDrawState& S) {
  TIEVectObject& o = S.O;
  if (!o.Text) return;
  TCanvas* c = S.Canvas;
  IEVGrowBox(o.PaintBox, S.X1, S.Y1);
  IEVGrowBox(o.PaintBox, S.X21, S.Y21);
  if (IsEditedInPlace(o)) {
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    return c->Rectangle(S.X1 - 1, S.Y1 - 1, S.X2 + 1, S.Y2 + 1);
  }
  LOGFONT lf = o.Font ? o.Font->ToLogFont() : LOGFONT{};
  lf.lfQuality = ANTIALIASED_QUALITY;
  // A stored height scales with Z, so -18 at Z 2 becomes -36. A zero height fills the box: Y1 = 0
  // and Y21 = 25 give 25.
  lf.lfHeight = lf.lfHeight != 0 ? RoundI(lf.lfHeight * S.Z) : S.Y21 - S.Y1;
  c->Font()->SetColor(o.PenColor);
  c->Font()->SetHandle(CreateFontIndirect(lf));
  // The font handle is already set here, and DrawCurvedText reuses the same LOGFONT, changing only
  // the escapement for each character.
  if (!o.CurvePoints.empty()) return DrawCurvedText(S, lf);
  // The stored text is CP1252; it is converted to UTF-8 before measuring and drawing.
  const String text = CP1252ToUTF8(*o.Text);
  // lfEscapement is in tenths of a degree, so 900 becomes 90 degrees, that is pi / 2.
  const double a = lf.lfEscapement / 10.0 * std::numbers::pi / 180;
  const TSize ext = c->TextExtent(text);
  const double tw = ext.cx, th = ext.cy, rw = S.X21 - S.X1, rh = S.Y21 - S.Y1;
  // v centres the turned text vertically. Unturned (a = 0), with rh = 25 and th = 15, v = 5. For
  // h, TextAlign 0 shifts only by the turn, 1 pushes the text to the far side (rw = 100, tw = 60
  // gives 40), and any other value centres it.
  const int32_t v = RoundI((rh - th * std::cos(a) + tw * std::sin(a)) / 2);
  const int32_t h = o.TextAlign == 0   ? RoundI(std::abs(th * std::sin(a)))
                    : o.TextAlign == 1 ? RoundI(rw - tw * std::cos(a))
                                       : RoundI((rw - tw * std::cos(a) - th * std::sin(a)) / 2);
  c->Brush()->SetColor(o.BrushColor);
  c->Brush()->SetStyle(o.BrushStyle);
  // The background is drawn first with the object's pen and brush. The text then goes over it with
  // a clear brush, clipped to the box by TextRect.
  c->Rectangle(S.X1, S.Y1, S.X21, S.Y21);
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  c->TextRect(TRect{S.X1, S.Y1, S.X21, S.Y21}, S.X1 + h, S.Y1 + v, text);
}

// Characters spaced evenly along the curve, each turned by CharAngle or, at
// -10, along the path.
void TImgVect::DrawCurvedText(TDrawState& S, LOGFONT Font) {
  TIEVectObject& o = S.O;
  TCanvas* c = S.Canvas;
  const String& text = *o.Text;
  // Curve points are fractions of the box, so (0.5, 1) lands at the middle of the bottom edge.
  // along[i] is the path length up to point i.
  const double w = S.X21 - S.X1, h = S.Y21 - S.Y1;
  std::vector<double> px, py, along{0};
  for (const TIEVDPoint& p : o.CurvePoints) px.push_back(S.X1 + w * p.X), py.push_back(S.Y1 + h * p.Y);
  for (size_t i = 1; i < px.size(); ++i)
    along.push_back(along.back() + std::hypot(px[i] - px[i - 1], py[i] - py[i - 1]));
  if (text.empty()) return;
  // One character per stored byte, so a 100-pixel curve and 4 characters give a spacing of 25,
  // placing characters at 0, 25, 50 and 75.
  const double spacing = Round(along.back() / static_cast<double>(text.size()));
  // Baseline-centre alignment puts each character's middle on its curve point; the scope guard
  // restores the old alignment on any exit.
  const uint32_t align = SetTextAlign(c->Handle(), TA_BASELINE | TA_CENTER);
  auto restore = ScopeExit([&] { SetTextAlign(c->Handle(), align); });
  size_t seg = 1;
  for (size_t k = 0; k < text.size(); ++k) {
    const double d = static_cast<double>(k) * spacing;
    // A spacing of 0 would stack every character on the first point, so only the first is drawn.
    if (d > along.back() || (k > 0 && spacing <= 0)) break;
    while (seg + 1 < px.size() && along[seg] < d) ++seg;
    const size_t a = std::min(seg, px.size() - 1), b = a == 0 ? 0 : a - 1;
    const double dx = px[a] - px[b], dy = py[a] - py[b], len = along[a] - along[b];
    const double f = len > 0 ? (d - along[b]) / len : 0;
    const TPoint at{RoundI(px[b] + dx * f), RoundI(py[b] + dy * f)};
    // The y difference is negated because screen y runs downward, and radians are turned into
    // tenths of a degree. A step with dx = 10 and dy = -10 gives 450. A CharAngle of -10 selects
    // this follow-the-path angle.
    Font.lfEscapement = o.CharAngle != -10 ? o.CharAngle : RoundI(std::atan2(-dy, dx) * 1800 / std::numbers::pi);
    c->Font()->SetHandle(CreateFontIndirect(Font));
    const String ch = CP1252ToUTF8(text.substr(k, 1));
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    c->TextOut(at.X, at.Y, ch);
    const TSize ext = c->TextExtent(ch);
    // Growing by the larger extent on every side covers the character at whatever angle it was
    // turned.
    const int32_t r = std::max(ext.cx, ext.cy);
    IEVGrowBox(o.PaintBox, at.X - r, at.Y - r);
    IEVGrowBox(o.PaintBox, at.X + r, at.Y + r);
  }
}

void TImgVect::DrawMemoObject(TDrawState& S) {
  TIEVectObject& o = S.O;
  // An in-place edit draws nothing here, not even the paint box, since the editor shows the memo.
  if (IsEditedInPlace(o)) return;
  IEVGrowBox(o.PaintBox, S.X1, S.Y1);
  IEVGrowBox(o.PaintBox, S.X21, S.Y21);
  TIETextControl memo(nullptr);
  // hadText keeps an object without text without one after the give-back; the format index and
  // formats are always reassigned from what the control returns.
  const bool hadText = o.Text.has_value();
  TIETextContent lent;
  if (o.Text) lent.Text = std::move(*o.Text);
  if (o.CharFormatIndex) lent.FormatIndex = std::move(*o.CharFormatIndex);
  if (o.Formats) lent.Formats = std::move(*o.Formats);
  memo.Lend(std::move(lent));
  // The object gets its text back whatever the drawing raises.
  auto giveBack = ScopeExit([&] {
    TIETextContent back = memo.TakeBack();
    if (hadText) o.Text = std::move(back.Text);
    o.CharFormatIndex = std::move(back.FormatIndex);
    o.Formats = std::move(back.Formats);
  });
  const LOGFONT lf = o.Font ? o.Font->ToLogFont() : LOGFONT{};
  TFont* font = memo.Font();
  font->SetName(lf.lfFaceName);
  font->SetStyle(IELogFontStyles(&lf));
  font->SetColor(o.PenColor);
  font->SetHeight(lf.lfHeight);
  memo.BoxBackground()->SetColor(o.BrushColor);
  memo.BoxBackground()->SetStyle(o.BrushStyle);
  memo.SetDefaultAlignment(o.TextAlign);
  memo.SetSingleFormat(o.FixedFormat);
  memo.SetLineSpacing(o.LineSpacing);
  memo.FramePen()->SetColor(o.BorderColor);
  memo.FramePen()->SetStyle(o.BorderStyle);
  memo.FramePen()->SetWidth(o.PenWidth);
  memo.SetFrameWidth(o.PenWidth);
  memo.SetRounded(IsRound(o));
  memo.SetFixedLineHeight(o.FixedLineHeight);
  memo.SetZoom(S.Z);
  memo.SetMaskPass(S.MaskPass);
  // Antialiasing is off only for a clear-brushed memo in the mask pass.
  memo.SetAntialiased(!(S.MaskPass && o.BrushStyle == TBrushStyle::bsClear));
  // The box size is divided by Z because the control applies the zoom itself: 180 pixels at Z 2 is
  // passed as 90.
  memo.PaintText(S.Canvas, S.X1, S.Y1, RoundI((S.X21 - S.X1) / S.Z), RoundI((S.Y21 - S.Y1) / S.Z), false);
}

// ================================================================================
// Bitmaps
// ================================================================================

TIEBitmap* TImgVect::PoolImage(int32_t Index) const {
  // Any index outside the pool (-1 included) or a missing or empty bitmap gives nullptr, which
  // DrawBitmapObject draws as a crossed placeholder.
  if (Index < 0 || Index >= static_cast<int32_t>(FPool.size())) return nullptr;
  TIEBitmap* b = FPool[static_cast<size_t>(Index)].Bitmap.get();
  return b != nullptr && !b->IsEmpty() ? b : nullptr;
}

void TImgVect::DrawBitmapObject(TDrawState& S) {
  const TIEVectObject& o = S.O;
  TCanvas* c = S.Canvas;
  IEVGrowBox(S.O.PaintBox, S.X1, S.Y1);
  IEVGrowBox(S.O.PaintBox, S.X21, S.Y21);
  TIEBitmap* image = PoolImage(o.BitmapIndex);
  if (image == nullptr) {
    c->Brush()->SetColor(o.BrushColor);
    c->Brush()->SetStyle(o.BrushStyle);
    c->Rectangle(S.X1, S.Y1, S.X21, S.Y21);
    c->MoveTo(S.X1, S.Y1);
    c->LineTo(S.X21, S.Y21);
    c->MoveTo(S.X21 - 1, S.Y1);
    c->LineTo(S.X1 - 1, S.Y21);
    return;
  }
  // No resampling while dragging or on the first of two passes. Image fills, or drawing without
  // antialiasing, use the view's filter; otherwise Lanczos3 is used.
  const TResampleFilter filter = Dragging || FFirstOfTwoPasses ? TResampleFilter::rfNone
                                 : o.ImageFill || !S.Antialias ? FBitmapResampleFilter
                                                               : TResampleFilter::rfLanczos3;
  const int32_t w = S.X2 - S.X1 + 1, h = S.Y2 - S.Y1 + 1;
  // Opacity is clamped to a byte, so 300 becomes 255 and -5 becomes 0.
  const auto opacity = static_cast<uint8_t>(std::clamp(o.Opacity, 0, 255));
  if (S.Layer != nullptr) {
    StretchRectTo(image, S.Layer, S.X1, S.Y1, w, h, 0, 0, image->Width(), image->Height(), filter, opacity);
  } else {
    TIEDestRowTable rows;
    TIEIndexTable cols, rowTable;
    RenderToTBitmap(image, S.Target, rows, cols, rowTable, nullptr, S.X1, S.Y1, w, h, 0, 0, image->Width(),
                    image->Height(), true, false, opacity, filter, true, 0);
  }
  // The frame goes over the image, which would otherwise hide it.
  if (o.BitmapBorder) DrawBitmapBorder(S);
}

void TImgVect::DrawBitmapBorder(TDrawState& S) {
  const TIEVectObject& o = S.O;
  TCanvas* c = S.Canvas;
  c->Brush()->SetColor(o.PenColor);
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  TIEBitmap* alpha = S.Layer != nullptr ? S.Layer->AlphaChannel() : nullptr;
  // Each ring is one pixel further in, and rings stop when they would cross. With PenWidth 3 and
  // X1 = 0, X2 = 3, rings 0 and 1 are drawn but not 2. On a layer the alpha channel along each
  // ring is set to 255, so the frame stays opaque.
  for (int32_t i = 0; i < o.PenWidth && S.X1 + i <= S.X2 - i && S.Y1 + i <= S.Y2 - i; ++i) {
    c->FrameRect(TRect{S.X1 + i, S.Y1 + i, S.X2 - i + 1, S.Y2 - i + 1});
    if (alpha == nullptr) continue;
    alpha->FillRect(S.X1 + i, S.Y1 + i, S.X2 - i, S.Y1 + i, 255);
    alpha->FillRect(S.X1 + i, S.Y2 - i, S.X2 - i, S.Y2 - i, 255);
    alpha->FillRect(S.X1 + i, S.Y1 + i, S.X1 + i, S.Y2 - i, 255);
    alpha->FillRect(S.X2 - i, S.Y1 + i, S.X2 - i, S.Y2 - i, 255);
  }
}

// ================================================================================
// Grips
// ================================================================================

void TImgVect::DrawSelectionGrips(TCanvas* Canvas) {
  // Handles that no longer resolve to an object are skipped.
  for (hobj h : FSelection)
    if (const TIEVectObject* o = ObjectOf(h)) DrawObjectGrips(Canvas, *o);
}

void TImgVect::DrawObjectGrips(TCanvas* Canvas, const TIEVectObject& Object) {
  // Grips are placed in screen coordinates without Scale, and an object whose box misses the
  // displayed area gets none.
  const int32_t x1 = BitmapToScreenX(Object.X1), y1 = BitmapToScreenY(Object.Y1);
  const int32_t x2 = BitmapToScreenX(Object.X2), y2 = BitmapToScreenY(Object.Y2);
  const TRect box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
  if (!MeetsDisplayedArea(box, 1)) return;
  Canvas->Pen()->Assign(FGripPen.get());
  Canvas->Brush()->Assign(FGripBrush.get());
  // A memo with ImageFill and a positive Tag gets white grips outlined in black swapped to black
  // grips outlined in white.
  const bool inverted = Object.Kind == vokMemo && Object.ImageFill && Object.Tag > 0;
  Canvas->Brush()->SetColor(inverted ? clBlack : clWhite);
  Canvas->Pen()->SetColor(inverted ? clWhite : clBlack);
  // Each grip is an 8 by 8 square centred on its point.
  auto square = [&](int32_t X, int32_t Y) { Canvas->Rectangle(X - 4, Y - 4, X + 4, Y + 4); };
  if (Object.Kind == vokAngle) {
    for (const TPoint& p : Object.AnglePoints)
      if (p.X != IEVUnsetPoint) square(BitmapToScreenX(p.X), BitmapToScreenY(p.Y));
  } else {
    square(x1, y1);
    square(x2, y2);
    // Lines, label lines and rulers get only their two end grips; other box kinds also get the
    // other two corners and the four edge middles.
    if (Object.Kind != vokLine && Object.Kind != vokRuler && Object.Kind != vokLabelLine) {
      const int32_t mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
      for (const TPoint p :
           {TPoint{x2, y1}, TPoint{x1, y2}, TPoint{mx, y1}, TPoint{mx, y2}, TPoint{x1, my}, TPoint{x2, my}})
        square(p.X, p.Y);
    }
  }
  if (CenterGrip) DrawCenterGrip(Canvas, box);
}

void TImgVect::DrawCenterGrip(TCanvas* Canvas, const TRect& Box) {
  // The diamond's points lie GripSize from the centre of the object's screen box.
  const int32_t x = Box.Left + (Box.Right - Box.Left) / 2, y = Box.Top + (Box.Bottom - Box.Top) / 2, g = GripSize;
  Canvas->Pen()->SetWidth(1);
  const TPoint diamond[4] = {{x, y - g}, {x + g, y}, {x, y + g}, {x - g, y}};
  Canvas->Polygon(diamond, 4);
}

void TImgVect::DrawPolylinePoints(TCanvas* Canvas) {
  // Vertex dots show only when exactly one object, a polyline, is selected. They come from the
  // ScreenPoints of its last drawing, so a polyline not yet drawn shows none.
  if (FSelection.size() != 1) return;
  const TIEVectObject* o = ObjectOf(FSelection[0]);
  if (o == nullptr || o->Kind != vokPolyline) return;
  Canvas->Pen()->SetColor(clBlack);
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetStyle(TPenStyle::psSolid);
  Canvas->Pen()->SetMode(TPenMode::pmCopy);
  Canvas->Brush()->SetColor(clRed);
  Canvas->Brush()->SetStyle(TBrushStyle::bsSolid);
  for (const TPoint& p : o->ScreenPoints) Canvas->Ellipse(p.X - 3, p.Y - 3, p.X + 3, p.Y + 3);
}
