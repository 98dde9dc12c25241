// Drawing of single vector objects, directly or into a scratch layer, and
// of the selection grips. Objects live in bitmap pixels; a drawing maps them
// through the view's zoom and scroll and then multiplies by the drawing scale
// (2 on a supersampled layer).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/model/pixels/iecanvasroutines.h"
#include "imaging/views/vector/ievect_draw.h"
#include "imaging/views/vector/textlocale.h"
#include "platform/gui/gdi.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"

namespace {
constexpr double Pi = std::numbers::pi;

int32_t RoundI(double V) { return static_cast<int32_t>(Round(V)); }

TPoint RoundPoint(double X, double Y) { return TPoint{RoundI(X), RoundI(Y)}; }

// Sets all four pen properties at once, so a shape never inherits a style or mode left on the
// canvas by an earlier drawing.
void SetPen(TCanvas* Canvas, TColor Colour, int32_t Width, TPenStyle Style, TPenMode Mode) {
  TPen* pen = Canvas->Pen();
  pen->SetColor(Colour);
  pen->SetWidth(Width);
  pen->SetStyle(Style);
  pen->SetMode(Mode);
}

void SetBrush(TCanvas* Canvas, TColor Colour, TBrushStyle Style) {
  Canvas->Brush()->SetColor(Colour);
  Canvas->Brush()->SetStyle(Style);
}

void GrowBox(TRect& Box, TPoint P) { IEVGrowBox(Box, P.X, P.Y); }

void GrowBoxByRect(TRect& Box, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  IEVGrowBox(Box, X1, Y1);
  IEVGrowBox(Box, X2, Y2);
}

// The corners of a text of W x H written at P with its baseline along the
// unit direction (Ux, Uy).
void GrowBoxByText(TRect& Box, TPoint P, double Ux, double Uy, int32_t W, int32_t H) {
  // With Ux = 1, Uy = 0 (left to right) d is (0, 1), so the corners come out as P, P + (W, 0), P +
  // (0, H) and P + (W, H), the usual text rectangle.
  const double dx = -Uy, dy = Ux;  // towards the text's bottom
  GrowBox(Box, P);
  GrowBox(Box, RoundPoint(P.X + W * Ux, P.Y + W * Uy));
  GrowBox(Box, RoundPoint(P.X + H * dx, P.Y + H * dy));
  GrowBox(Box, RoundPoint(P.X + W * Ux + H * dx, P.Y + W * Uy + H * dy));
}

TRect TextBounds(TPoint P, double Ux, double Uy, int32_t W, int32_t H) {
  TRect b = IEVEmptyPaintBox;
  GrowBoxByText(b, P, Ux, Uy, W, H);
  return b;
}

bool Within(const TRect& R, const TRect& Bounds) {
  return R.Left >= Bounds.Left && R.Top >= Bounds.Top && R.Right <= Bounds.Right && R.Bottom <= Bounds.Bottom;
}

// A measured value is read on the target: a label that runs past its edges
// is moved back in (onto its left and top edges when it is the larger). A
// label wholly outside belongs to a part scrolled away and stays there.
TPoint IntoBounds(TPoint P, const TRect& Label, const TRect& Bounds) {
  if (Label.Right <= Bounds.Left || Label.Left >= Bounds.Right || Label.Bottom <= Bounds.Top ||
      Label.Top >= Bounds.Bottom)
    return P;
  // Gives the shift along one axis. It first pulls the far end back to Max; if that drops the near
  // end below Min, it aligns the near end with Min instead. A label at 100..130 in 0..120 moves by
  // -10. A label at 0..150 in 10..120 moves by +10 and still runs past the right.
  auto axis = [](int32_t Lo, int32_t Hi, int32_t Min, int32_t Max) {
    const int32_t d = Hi > Max ? Max - Hi : 0;
    return Lo + d < Min ? Min - Lo : d;
  };
  return TPoint{P.X + axis(Label.Left, Label.Right, Bounds.Left, Bounds.Right),
                P.Y + axis(Label.Top, Label.Bottom, Bounds.Top, Bounds.Bottom)};
}

bool IsUnset(TPoint P) { return P.X == IEVUnsetPoint; }

double Distance(TPoint A, TPoint B) { return std::hypot(double(A.X) - B.X, double(A.Y) - B.Y); }
}  // namespace

void IEVGrowBox(TRect& Box, int32_t X, int32_t Y) {
  // From IEVEmptyPaintBox the first point sets all four edges. After that the box holds every
  // point given, inclusively: Right and Bottom are the largest coordinates reached, not one past
  // them.
  Box.Left = std::min(Box.Left, X);
  Box.Top = std::min(Box.Top, Y);
  Box.Right = std::max(Box.Right, X);
  Box.Bottom = std::max(Box.Bottom, Y);
}

TIEVArrowHead IEVArrowHead(int32_t K, double Z) {
  static constexpr TIEVArrowHead Classes[4] = {{3, 18, 15}, {4, 19, 16}, {6, 26, 22}, {8, 33, 26}};
  // K below 1 uses class 1, classes 1 to 4 come from the table and larger K from the formula. At K
  // = 5 the formula gives {8, 33, 26}, the same as class 4. Each field is then scaled by Z and
  // rounded on its own.
  const TIEVArrowHead h = K > 4 ? TIEVArrowHead{K + 3, 2 * K + 23, 2 * K + 16} : Classes[std::max(K, 1) - 1];
  return TIEVArrowHead{RoundI(h.HalfWidth * Z), RoundI(h.Length * Z), RoundI(h.Notch * Z)};
}

uint8_t IEVCharset() {
  const uint16_t language = IEPrimaryLanguage();
  return language == LANG_GREEK ? GREEK_CHARSET : language == LANG_RUSSIAN ? RUSSIAN_CHARSET : DEFAULT_CHARSET;
}

String TIEVNumberFormat::Format(double Value) const { return FloatToStrF(Value, ffFixed, Precision, Digits); }

// ================================================================================
// Shapes
// ================================================================================

void DrawArrowLine(TCanvas* Canvas, TPoint Start, TPoint End, double Z, int32_t SizeClass, bool Arrow, TRect& Box) {
  GrowBox(Box, Start);
  GrowBox(Box, End);
  // A zero-length line would divide by zero when the direction is normalised below, so it gets
  // only the plain line.
  if (!Arrow || Start == End) {
    Canvas->MoveTo(Start.X, Start.Y);
    Canvas->LineTo(End.X, End.Y);
    return;
  }
  const TIEVArrowHead head = IEVArrowHead(SizeClass, Z);
  const double len = Distance(Start, End);
  const double ux = (End.X - Start.X) / len, uy = (End.Y - Start.Y) / len;
  const double bx = End.X - ux * head.Length, by = End.Y - uy * head.Length;
  // The shaft stops at the notch; from there to End the filled head covers it.
  const TPoint notch = RoundPoint(End.X - ux * head.Notch, End.Y - uy * head.Notch);
  Canvas->MoveTo(Start.X, Start.Y);
  Canvas->LineTo(notch.X, notch.Y);
  // The back corners lie HalfWidth either side of the line. From (2, 20) to (70, 20), class 1 at Z
  // 1: u = (1, 0), back at (52, 20), corners (52, 23) and (52, 17), notch (55, 20), tip (70, 20).
  const TPoint points[4] = {RoundPoint(bx - uy * head.HalfWidth, by + ux * head.HalfWidth), notch,
                            RoundPoint(bx + uy * head.HalfWidth, by - ux * head.HalfWidth), End};
  for (const TPoint& p : points) GrowBox(Box, p);
  // The head is filled in the pen's colour with a 1 px outline, 2 px when Z > 1, whatever the
  // line's own width. Pen width and brush are restored afterwards so the caller's canvas comes
  // back as it was.
  TPen* pen = Canvas->Pen();
  const int32_t width = pen->Width();
  const TColor brushColour = Canvas->Brush()->Color();
  const TBrushStyle brushStyle = Canvas->Brush()->Style();
  SetBrush(Canvas, pen->Color(), TBrushStyle::bsSolid);
  pen->SetWidth(Z > 1 ? 2 : 1);
  Canvas->Polygon(points, 4);
  pen->SetWidth(width);
  SetBrush(Canvas, brushColour, brushStyle);
}

void DrawAngle(TCanvas* Canvas, const std::array<TPoint, 3>& P, double Z, int32_t PenWidth, TColor Colour,
               const TIEVNumberFormat& Number, TRect& Box) {
  if (IsUnset(P[0])) return;
  SetPen(Canvas, Colour, PenWidth, TPenStyle::psSolid, TPenMode::pmCopy);
  TFont* font = Canvas->Font();
  font->SetName("Arial");
  font->SetSize(std::max(3, RoundI(10 * Z)));
  font->SetColor(Colour);
  font->SetCharset(IEVCharset());
  // A ruler drawn before leaves its slant and style on the canvas.
  font->SetOrientation(0);
  font->SetStyle(TFontStyles{});
  Canvas->Brush()->SetStyle(TBrushStyle::bsClear);
  // set counts the leading points that are set, so an angle still being placed draws only its
  // first point or first arm.
  const int32_t set = IsUnset(P[1]) ? 1 : IsUnset(P[2]) ? 2 : 3;
  Canvas->Polyline(P.data(), set);
  for (int32_t i = 0; i < set; ++i) GrowBox(Box, P[static_cast<size_t>(i)]);
  if (set < 3) return;
  auto side = [](double D) { return D == 0 ? 1.0 : D; };
  // a and c are the arms at the vertex P[1], and b is the side facing it. For (10, 50), (50, 50),
  // (50, 90): a = c = 40 and b = 56.57, so the cosine is (1600 + 1600 - 3200) / 3200 = 0 and the
  // angle is pi / 2.
  const double a = side(Distance(P[1], P[2])), c = side(Distance(P[1], P[0])), b = side(Distance(P[0], P[2]));
  // Rounding can push the ratio a hair past ±1, where acos would give NaN; the clamp keeps it in
  // range.
  double angle = std::acos(std::clamp((a * a + c * c - b * b) / (2 * a * c), -1.0, 1.0));
  // Counter-clockwise on the screen from point 1 to point 3 (y grows down).
  const double cross = double(P[0].X - P[1].X) * (P[1].Y - P[2].Y) - double(P[1].Y - P[0].Y) * (P[2].X - P[1].X);
  // In that example cross = (-40) * (-40) = 1600, so 90 stays. A negative cross gives the reflex
  // angle, so values run up to 360.
  if (cross < 0) angle = 2 * Pi - angle;
  const String text = Number.Format(angle * 180 / Pi) + CP1252ToUTF8("\xB0");
  const TSize ext = Canvas->TextExtent(text);
  // Against the right or bottom edge the value goes to the other side of
  // point 2 on that axis.
  const TRect bounds = Canvas->ClipRect();
  TPoint at = P[1];
  if (at.X + ext.cx > bounds.Right && at.X - ext.cx >= bounds.Left) at.X -= ext.cx;
  if (at.Y + ext.cy > bounds.Bottom && at.Y - ext.cy >= bounds.Top) at.Y -= ext.cy;
  // Whatever still overflows, such as a value with no room on either side, is pushed in by
  // IntoBounds.
  at = IntoBounds(at, TRect{at.X, at.Y, at.X + ext.cx, at.Y + ext.cy}, bounds);
  Canvas->TextOut(at.X, at.Y, text);
  GrowBoxByRect(Box, at.X, at.Y, at.X + ext.cx, at.Y + ext.cy);
  // The radius is the shorter arm, so the arc never reaches past either arm's end.
  const int32_t r = std::min(RoundI(Distance(P[1], P[0])), RoundI(Distance(P[1], P[2])));
  Canvas->Arc(P[1].X - r, P[1].Y - r, P[1].X + r, P[1].Y + r, P[0].X, P[0].Y, P[2].X, P[2].Y);
  GrowBoxByRect(Box, P[1].X - r, P[1].Y - r, P[1].X + r, P[1].Y + r);
}

namespace {
// The perpendicular of a ruler: a line's labels stand above it (on the left
// of a vertical line drawn upwards, on the right of one drawn downwards).
void RulerNormal(double Ux, double Uy, double& Nx, double& Ny) {
  // (Uy, -Ux) turns the direction a quarter, and flipping it when Ny > 0 makes it point up the
  // screen. A leftward line, u = (-1, 0), first gets (0, 1) and ends with (0, -1), like a
  // rightward one.
  Nx = Uy, Ny = -Ux;
  if (Ny > 0) Nx = -Nx, Ny = -Ny;
}

// The range of tick indexes, stepping by Inc, whose points lie within the
// canvas (grown by Margin), so that a ruler reaching far off the screen costs
// no more than the visible part.
bool VisibleTicks(TCanvas* Canvas, TPoint Start, double Vx, double Vy, int32_t Inc, double Margin, int64_t& First,
                  int64_t& Last) {
  const TRect clip = Canvas->ClipRect();
  double t0 = 0, t1 = 1e18;
  auto limit = [&](double P, double V, double Lo, double Hi) {
    if (V == 0) return P >= Lo && P <= Hi;
    double a = (Lo - P) / V, b = (Hi - P) / V;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
  };
  if (!limit(Start.X, Vx, clip.Left - Margin, clip.Right + Margin)) return false;
  if (!limit(Start.Y, Vy, clip.Top - Margin, clip.Bottom + Margin)) return false;
  // First is rounded up to a multiple of Inc so the levels stay counted from Start: index 10
  // remains a whole unit whatever the clip cut off.
  First = static_cast<int64_t>(std::ceil(t0 / Inc)) * Inc;
  // Capping at 4e15 keeps Last below 2^53, where doubles still hold every integer exactly.
  Last = static_cast<int64_t>(std::floor(std::min(t1, 4e15)));
  return First <= Last;
}

int32_t DrawRulerTicks(TCanvas* Canvas, const TIEVRuler& R, double Len, double Ux, double Uy, TRect& Box) {
  // v is the screen step of one tenth of a unit: a unit spans 1 / UnitPerPixel bitmap pixels,
  // times Z. At 0.01 cm per pixel and Z 1 that step is 10 px.
  const double vx = R.Z / (10 * R.UnitPerPixelX) * Ux, vy = R.Z / (10 * R.UnitPerPixelY) * Uy;
  const double step = std::hypot(vx, vy);
  // Millimetres at 96 dpi give a 0.378 px step, or 1.89 px per five steps, so inc is 5 and only
  // half and whole units are drawn.
  const int32_t inc = step >= 1 ? 1 : step * 5 >= 1 ? 5 : step * 10 >= 1 ? 10 : 0;
  // A zero UnitPerPixel makes the step infinite; that passes the choice above but is turned away
  // here.
  if (inc == 0 || !std::isfinite(step)) return 0;
  double nx, ny;
  RulerNormal(Ux, Uy, nx, ny);
  const int32_t big = RoundI(12 * R.Z);
  const int32_t th = Canvas->TextHeight("0");
  int64_t first, last;
  if (!VisibleTicks(Canvas, R.Start, vx, vy, inc, big + 2 * th + 40, first, last)) return 0;
  const double minX = std::min(R.Start.X, R.End.X), maxX = std::max(R.Start.X, R.End.X);
  const double minY = std::min(R.Start.Y, R.End.Y), maxY = std::max(R.Start.Y, R.End.Y);
  int32_t count = 0;
  for (int64_t i = first; i <= last; i += inc) {
    const double px = R.Start.X + i * vx, py = R.Start.Y + i * vy;
    if (px < minX - 0.5 || px > maxX + 0.5 || py < minY - 0.5 || py > maxY + 0.5) break;
    // Len is exclusive. A 250 px ruler with 10 px steps stops at index 25, giving 25 ticks and
    // none at End.
    if (std::hypot(px - R.Start.X, py - R.Start.Y) >= Len) break;
    const int32_t half = i % 10 == 0 ? big : i % 5 == 0 ? RoundI(8 * R.Z) : RoundI(6 * R.Z);
    const TPoint a = RoundPoint(px - half * nx, py - half * ny), b = RoundPoint(px + half * nx, py + half * ny);
    Canvas->MoveTo(a.X, a.Y);
    Canvas->LineTo(b.X, b.Y);
    GrowBox(Box, a);
    GrowBox(Box, b);
    ++count;
    if (i % 10 != 0) continue;
    const String label = IntToStr(static_cast<int32_t>(i / 10));
    const TPoint at = RoundPoint(px + 2 * th * nx, py + 2 * th * ny + 20);
    Canvas->TextOut(at.X, at.Y, label);
    const TSize ext = Canvas->TextExtent(label);
    GrowBoxByRect(Box, at.X, at.Y, at.X + ext.cx, at.Y + ext.cy);
  }
  return count;
}

void DrawRulerLength(TCanvas* Canvas, const TIEVRuler& R, double Len, double Ux, double Uy, TRect& Box) {
  double nx, ny;
  RulerNormal(Ux, Uy, nx, ny);
  const int32_t half = RoundI(9 * R.Z);
  for (TPoint p : {R.Start, R.End}) {
    const TPoint a = RoundPoint(p.X - half * nx, p.Y - half * ny), b = RoundPoint(p.X + half * nx, p.Y + half * ny);
    Canvas->MoveTo(a.X, a.Y);
    Canvas->LineTo(b.X, b.Y);
    GrowBox(Box, a);
    GrowBox(Box, b);
  }
  // The length is taken in bitmap units per axis, so different X and Y resolutions both count. The
  // + 1 counts both end pixels: 250 px at 0.01 cm per pixel gives 2.51 cm.
  const double lx = std::abs(R.End.X - R.Start.X + 1) * R.UnitPerPixelX / R.Z;
  const double ly = std::abs(R.End.Y - R.Start.Y + 1) * R.UnitPerPixelY / R.Z;
  String text = R.Number.Format(std::sqrt(lx * lx + ly * ly)) + " " + IEVUnitNames[static_cast<size_t>(R.Unit)];
  if (R.Style == 1) text = " " + text;
  if (R.Style == 3) text += " ";
  const TSize ext = Canvas->TextExtent(text);
  const double at = R.Style == 1 ? 0 : R.Style == 2 ? (Len - ext.cx) / 2 : Len - ext.cx;
  // Orientation is in tenths of a degree counter-clockwise, and -Uy turns the screen's downward y
  // upward. A line drawn straight up gets 900.
  Canvas->Font()->SetOrientation(RoundI(std::atan2(-Uy, Ux) * 1800 / Pi));
  TPoint p = RoundPoint(R.Start.X + at * Ux, R.Start.Y + at * Uy);
  // Against an edge the text goes to the other side of the line.
  const TRect bounds = Canvas->ClipRect();
  if (!Within(TextBounds(p, Ux, Uy, ext.cx, ext.cy), bounds)) {
    // other is p moved one text height against the text's body, which puts the text on the other
    // side of the line.
    const TPoint other = RoundPoint(p.X + ext.cy * Uy, p.Y - ext.cy * Ux);
    if (Within(TextBounds(other, Ux, Uy, ext.cx, ext.cy), bounds)) p = other;
  }
  p = IntoBounds(p, TextBounds(p, Ux, Uy, ext.cx, ext.cy), bounds);
  Canvas->TextOut(p.X, p.Y, text);
  GrowBoxByText(Box, p, Ux, Uy, ext.cx, ext.cy);
  GrowBoxByRect(Box, R.Start.X - 15, R.Start.Y - 15, R.Start.X + 15, R.Start.Y + 15);
}
}  // namespace

int32_t DrawRuler(TCanvas* Canvas, const TIEVRuler& R, TRect& Box) {
  if (R.Start == R.End) return 0;
  SetPen(Canvas, R.Colour, R.PenWidth, TPenStyle::psSolid, TPenMode::pmCopy);
  TFont* font = Canvas->Font();
  const LOGFONT lf = R.Font.ToLogFont();
  font->SetName(lf.lfFaceName.empty() ? String("Arial") : lf.lfFaceName);
  font->SetStyle(IELogFontStyles(&lf));
  font->SetSize(std::max(3, RoundI(std::abs(lf.lfHeight) * R.Z)));
  font->SetColor(R.Colour);
  font->SetCharset(IEVCharset());
  font->SetOrientation(0);
  Canvas->Brush()->SetStyle(TBrushStyle::bsClear);
  Canvas->MoveTo(R.Start.X, R.Start.Y);
  Canvas->LineTo(R.End.X, R.End.Y);
  GrowBox(Box, R.Start);
  GrowBox(Box, R.End);
  const double len = Distance(R.Start, R.End);
  const double ux = (R.End.X - R.Start.X) / len, uy = (R.End.Y - R.Start.Y) / len;
  if (R.Style == 0) return DrawRulerTicks(Canvas, R, len, ux, uy, Box);
  DrawRulerLength(Canvas, R, len, ux, uy, Box);
  return 0;
}
