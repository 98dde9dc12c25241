// The region builders and the shapes the clipped effects draw through.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "imaging/model/transitions/ieeffects.h"
#include "imaging/model/transitions/ieeffects_internal.h"
#include "platform/gui/canvas.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/arith.h"

// Each axis is normalised on its own, so Add(10, 5, 2, 8) stores (2, 5, 10, 8).
void TRectUnion::Add(int32_t L, int32_t T, int32_t R, int32_t B) {
  if (L > R) std::swap(L, R);
  if (T > B) std::swap(T, B);
  FRects.push_back(TRect{L, T, R, B});
}

// Builds an RGNDATA block, the header followed by the rectangle array, for ExtCreateRegion. With
// no rectangles it returns nullptr, and CombineInto turns that into an empty region.
HRGN TRectUnion::Region() const {
  if (FRects.empty()) return nullptr;
  RGNDATAHEADER h;
  h.nCount = static_cast<uint32_t>(FRects.size());
  const size_t size = sizeof h + FRects.size() * sizeof(TRect);
  std::vector<uint8_t> data(size);
  std::memcpy(data.data(), &h, sizeof h);
  std::memcpy(data.data() + sizeof h, FRects.data(), FRects.size() * sizeof(TRect));
  return ExtCreateRegion(nullptr, static_cast<uint32_t>(size), reinterpret_cast<const RGNDATA*>(data.data()));
}

// Takes ownership of Part: it either becomes Dst (when Dst is null) or is deleted after combining.
// A null Part counts as an empty region, so RGN_AND with it empties Dst and RGN_OR leaves Dst
// unchanged.
void CombineInto(HRGN& Dst, HRGN Part, int32_t Mode) {
  if (!Part) Part = CreateRectRgn(0, 0, 0, 0);
  if (!Dst) {
    Dst = Part;
    return;
  }
  CombineRgn(Dst, Dst, Part, Mode);
  DeleteObject(Part);
}

// Takes ownership of Region and deletes it. A null Region selects no clip, so the whole bitmap is
// drawn. The clip is removed again afterwards so later drawing is not limited.
void DrawThroughRegion(TCanvas* Canvas, TBitmap* ToBitmap, HRGN Region) {
  const HDC dc = Canvas->Handle();
  SelectClipRgn(dc, Region);
  // The DC keeps its own copy of the clip.
  if (Region) DeleteObject(Region);
  Canvas->Draw(0, 0, ToBitmap);
  SelectClipRgn(dc, nullptr);
}

namespace {

// Adds a rectangle given by axis: A0..A1 on the axis the extent grows along,
// B0..B1 on the other one. For columns the extent grows down the height.
struct TAxisUnion {
  TRectUnion& U;
  bool Columns;
  // With Columns set the axes swap, so Add(0, 10, 3, 7) stores (3, 0, 7, 10), a rectangle 10 tall.
  void Add(int32_t A0, int32_t A1, int32_t B0, int32_t B1) const {
    if (Columns)
      U.Add(B0, A0, B1, A1);
    else
      U.Add(A0, B0, A1, B1);
  }
};

// One direction of the bars: a is the extent across Side, bars step along Other.
void BarsPart(const TAxisUnion& u, int32_t a, int32_t Side, int32_t Other, int32_t Kind, int32_t Snap) {
  // Stripes are 5 wide on a period of 10. While a <= Side the bars grow from the edges. Once a
  // passes Side, the stripes between i - 5 and i are full, and the others grow by the excess a -
  // Side until a reaches 2 * Side. Starting at 5 in that phase makes the first full stripe begin
  // at 0.
  const bool second = a > Side;
  for (int32_t i = second ? 5 : 0; i < Other + 5; i += 10) {
    if (second) {
      u.Add(0, Side, i - 5, i);
      if (Kind == 1 || Kind == 4) u.Add(2 * Side - a, Side, i, i + 5);
      if (Kind == 2 || Kind == 5) u.Add(0, a - Side, i, i + 5);
      continue;
    }
    // Snap finishes a bar that is nearly done: with Side 100 and Snap 3, an extent of 98 jumps to
    // 100.
    if (a + Snap > Side) a = Side;
    if (Kind == 1 || Kind == 5) u.Add(Side - a, Side, i, i + 5);
    if (Kind == 2 || Kind == 4) u.Add(0, a, i, i + 5);
    if (Kind == 3) {
      u.Add(0, a, i + 5, i + 10);
      u.Add(Side - a, Side, i, i + 5);
    }
  }
}

void ShredPart(const TAxisUnion& u, int32_t a, int32_t Side, int32_t Other, int32_t Kind) {
  // The jag amplitude is Side / 7 while the shred is growing and drops to 0 at full extent, so the
  // last frame has straight edges.
  const int32_t c = a < Side ? Side / 7 : 0;
  // "r - r": two separate draws.
  auto jag = [c] {
    const int32_t r1 = Random(c);
    return r1 - Random(c);
  };
  for (int32_t off = 0; off < Other; off += 5) {
    // Each strip is 5 rows plus the remainder, so the last strip reaches Other. With Other 12 the
    // strips are 0..7, 5..12 and 10..17.
    const int32_t end = off + 5 + Other % 5;
    switch (Kind) {
      case 1: u.Add(Side - a + jag(), Side, off, end); break;
      case 2: u.Add(0, a + jag(), off, end); break;
      case 3:
        u.Add((Side - a + jag()) / 2, Side / 2, off, end);
        u.Add(Side / 2, (Side + a + jag()) / 2, off, end);
        break;
      case 4: {
        // The halves round apart, so that a full extent on an odd side
        // leaves no middle column.
        u.Add(Side - (a + jag()) / 2, Side, off, end);
        const int32_t left = a + jag();
        u.Add(0, left - left / 2, off, end);
        break;
      }
      default: break;
    }
  }
}

void SpecklePart(const TAxisUnion& u, int32_t a, int32_t Side, int32_t Other, int32_t Kind) {
  // The fringe is z = Side / 10 wide and vanishes at full extent. f is the cell size, at least 2;
  // n is the number of fringe cells and m the inner three quarters of them. For Side 1000: z =
  // 100, f = 5, n = 20, m = 15. Rows step by f / 2, so rows of cells overlap.
  const int32_t z = a < Side ? Side / 10 : 0;
  const int32_t f = std::max(z / 20, 2);
  const int32_t n = z / f, m = (3 * z / f) / 4;
  for (int32_t s = 0; s < Other; s += f / 2) {
    if (Kind == 1)
      u.Add(Side - a, Side, s, s + f);
    else
      u.Add(0, a, s, s + f);
    for (int32_t i = n; i >= 1; --i) {
      // Cells up to m pass on Random(i) <= 1 and outer cells only on Random(i) == 0, so inner
      // cells are kept more often than outer ones.
      const bool taken = i <= m ? Random(i) <= 1 : Random(i) == 0;
      if (!taken) continue;
      if (Kind == 1)
        u.Add(Side - a - f * i, Side - a - f * i + f, s, s + f);
      else
        u.Add(a + f * (i - 1), a + f * i, s, s + f);
    }
  }
}

// The horizontal part (across the width) and the vertical one (down the
// height), each built by Part(axis, extent, side, other side, kind).
template <class TPart>
HRGN BothParts(TPart Part, int32_t HExtent, int32_t VExtent, int32_t W, int32_t VKind, int32_t HKind, int32_t H) {
  // A zero kind skips its direction. Rows across the width and columns down the height go into one
  // union, so the result is their OR (nullptr if neither adds a rectangle).
  TRectUnion u;
  if (HKind != 0) Part(TAxisUnion{u, false}, HExtent, W, H, HKind);
  if (VKind != 0) Part(TAxisUnion{u, true}, VExtent, H, W, VKind);
  return u.Region();
}

}  // namespace

HRGN BarsRegion(int32_t HExtent, int32_t VExtent, int32_t W, int32_t VKind, int32_t HKind, int32_t Snap, int32_t H) {
  // Captures Snap so that BarsPart fits the five-argument shape BothParts calls.
  auto bars = [Snap](const TAxisUnion& u, int32_t a, int32_t Side, int32_t Other, int32_t Kind) {
    BarsPart(u, a, Side, Other, Kind, Snap);
  };
  return BothParts(bars, HExtent, VExtent, W, VKind, HKind, H);
}

HRGN ShredRegion(int32_t HExtent, int32_t VExtent, int32_t W, int32_t VKind, int32_t HKind, int32_t H) {
  return BothParts(ShredPart, HExtent, VExtent, W, VKind, HKind, H);
}

HRGN SpeckleRegion(int32_t HExtent, int32_t VExtent, int32_t W, int32_t VKind, int32_t HKind, int32_t H) {
  return BothParts(SpecklePart, HExtent, VExtent, W, VKind, HKind, H);
}

HRGN TriangleRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  const TPoint p[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
  return CreatePolygonRgn(p, 3, WINDING);
}

// The polygon is the centre plus Count arc points, from StartAngle up to but not including
// EndAngle. Count 4 from 0 to pi uses 0, pi/4, pi/2 and 3pi/4. A Count below 1 gives nullptr.
HRGN PieRegion(int32_t CX, int32_t CY, int32_t Radius, int32_t Count, double EndAngle, double StartAngle) {
  if (Count < 1) return nullptr;
  std::vector<TPoint> p(static_cast<size_t>(Count) + 1);
  p[0] = TPoint{CX, CY};
  for (int32_t k = 0; k < Count; ++k) {
    const double angle = StartAngle + k * (EndAngle - StartAngle) / Count;
    p[size_t(k) + 1] =
        TPoint{CX + int32_t(Round(Radius * std::cos(angle))), CY + int32_t(Round(Radius * std::sin(angle)))};
  }
  return CreatePolygonRgn(p.data(), int32_t(p.size()), WINDING);
}

// High is the last index, inclusive. Points turn about (CX, CY) by Angle radians and are rounded
// one by one; with y pointing down, a positive angle turns clockwise on screen.
void RotatePoints(TPoint* Points, int32_t High, int32_t CX, int32_t CY, double Angle) {
  const double c = std::cos(Angle), s = std::sin(Angle);
  for (int32_t i = 0; i <= High; ++i) {
    const double dx = Points[i].X - CX, dy = Points[i].Y - CY;
    Points[i] = TPoint{CX + int32_t(Round(dx * c - dy * s)), CY + int32_t(Round(dx * s + dy * c))};
  }
}

// ---- Shapes of the table ----------------------------------------------------------------------

HRGN RoundRectWipe(int32_t L, int32_t T, int32_t R, int32_t B, int32_t EllipseW, int32_t EllipseH) {
  return CreateRoundRectRgn(L, T, R, B, EllipseW, EllipseH);
}

HRGN CircularWipeToCenter(const TEffectArea& A) {
  // XORs the full area with a rounded hole centred at (W/2, H/2) with half width W - X. For W 100
  // and X 60 the hole spans 10..90, with corner ellipses 72 wide, so it looks nearly elliptical.
  const int32_t W = A.W, H = A.H, X = A.X, Y = A.Y;
  HRGN r = CreateRectRgn(0, 0, W, H);
  // Once the hole's sides cross (an odd side at the end) it is gone; taken
  // as a normalised rectangle it would keep a middle pixel of the old picture.
  if (3 * W / 2 - X <= X - W / 2 || 3 * H / 2 - Y <= Y - H / 2) return r;
  CombineInto(r,
              CreateRoundRectRgn(X - W / 2, Y - H / 2, 3 * W / 2 - X, 3 * H / 2 - Y, 9 * (W - X) / 5, 9 * (H - Y) / 5),
              RGN_XOR);
  return r;
}

HRGN CrisscrossIntersection(const TEffectArea& A) {
  // Extents of 2X and 2Y let both bar sets run through their second phase. The AND keeps only
  // where the bars from the far edge and from 0 overlap.
  HRGN r = BarsRegion(2 * A.X, 2 * A.Y, A.W, 1, 1, A.U, A.H);
  CombineInto(r, BarsRegion(2 * A.X, 2 * A.Y, A.W, 2, 2, A.U, A.H), RGN_AND);
  return r;
}

HRGN Triangles(const TPoint* Points, int32_t Count) {
  HRGN r = nullptr;
  // Points are taken three at a time. One or two leftover points are ignored, and fewer than 3
  // points give nullptr.
  for (int32_t i = 0; i + 2 < Count; i += 3) CombineInto(r, CreatePolygonRgn(Points + i, 3, WINDING), RGN_OR);
  return r;
}

HRGN SweepRegion(const TEffectArea& A, bool Clockwise) {
  // Percent 0 gives an empty region rather than nullptr. The loops below turn the floating square
  // root into the exact ceiling, so the circle reaches the corners; for 6 x 8 that is sqrt(9 + 16)
  // = 5.
  if (A.Percent == 0) return CreateRectRgn(0, 0, 0, 0);
  const int32_t cx = A.W / 2, cy = A.H / 2;
  const int64_t squared = int64_t(cx) * cx + int64_t(cy) * cy;
  int32_t radius = int32_t(std::sqrt(double(squared)));
  while (int64_t(radius) * radius < squared) ++radius;
  while (radius > 0 && int64_t(radius - 1) * (radius - 1) >= squared) --radius;
  // Starting at -pi/2 means the top. Percent * pi / 50 makes 100 a full turn, and Percent also
  // sets the arc's point count.
  const double start = -std::numbers::pi / 2, turn = A.Percent * std::numbers::pi / 50;
  return PieRegion(cx, cy, radius, A.Percent, Clockwise ? start + turn : start - turn, start);
}

HRGN RotatedShape(const TEffectArea& A, bool Star) {
  // The square's half sizes are X/2 and Y/2. The star's tips reach 2X and 2Y from the centre, four
  // times its inner points' offset; for X = 40 that is 20 against 80. The shape turns by Percent *
  // pi / 50.
  const int32_t c = A.W / 2, f = A.H / 2, g = A.X / 2, h = A.Y / 2, X = A.X, Y = A.Y;
  TPoint p[8];
  int32_t n = 0;
  if (Star) {
    const TPoint s[8] = {{c - 2 * X, f}, {c - g, f - h}, {c, f - 2 * Y}, {c + g, f - h},
                         {c + 2 * X, f}, {c + g, f + h}, {c, f + 2 * Y}, {c - g, f + h}};
    std::copy(s, s + 8, p);
    n = 8;
  } else {
    const TPoint s[4] = {{c - g, f - h}, {c + g, f - h}, {c + g, f + h}, {c - g, f + h}};
    std::copy(s, s + 4, p);
    n = 4;
  }
  RotatePoints(p, n - 1, c, f, A.Percent * std::numbers::pi / 50);
  return CreatePolygonRgn(p, n, WINDING);
}

HRGN GridRegion(const TEffectArea& A, bool Triangular) {
  const int32_t u = AtLeast1(A.U);
  // U above 1 is halved into n cells per side, and a shape sits on each of the (n + 1)^2 grid
  // points. For U 6: n = 3, cw = W/3, squares have half size X/6 and triangles X/3.
  const int32_t n = u > 1 ? u / 2 : u;
  const int32_t cw = A.W / n, ch = A.H / n;
  // The rectangles' half size is divided before U is halved.
  const int32_t hx = Triangular ? A.X / n : A.X / u, hy = Triangular ? A.Y / n : A.Y / u;
  TRectUnion rects;
  HRGN tris = nullptr;
  for (int32_t c = n; c >= 0; --c) {
    for (int32_t d = n; d >= 0; --d) {
      const int32_t x = d * cw, y = c * ch;
      // The triangles are right triangles with the right angle at (x - hx, y - hy).
      if (Triangular)
        CombineInto(tris, TriangleRegion(x - hx, y - hy, x + hx, y - hy, x - hx, y + hy), RGN_OR);
      else
        rects.Add(x - hx, y - hy, x + hx, y + hy);
    }
  }
  return Triangular ? tris : rects.Region();
}

namespace {

// Bands of one period across the area, each opened to Open; AlongX steps
// them along x (bands of full height), FromEnd from the right or bottom.
void AddBands(TRectUnion& u, const TEffectArea& A, bool AlongX, bool FromEnd, int32_t Period, int32_t Open) {
  // From the end, bands end at each e down to 0 inclusive; otherwise they start at each s below
  // side.
  const TAxisUnion axis{u, !AlongX};
  const int32_t side = AlongX ? A.W : A.H, across = AlongX ? A.H : A.W;
  if (FromEnd) {
    for (int32_t e = side; e >= 0; e -= Period) axis.Add(e - Open, e, 0, across);
  } else {
    for (int32_t s = 0; s < side; s += Period) axis.Add(s, s + Open, 0, across);
  }
}

}  // namespace

HRGN BlindsRegion(const TEffectArea& A, bool AlongX, bool FromEnd, bool Uneven) {
  const int32_t side = AlongX ? A.W : A.H;
  // The period is side / U, or X (Y) for uneven blinds. For W 200, U 10 and Percent 35: period 20,
  // each band opened 7.
  const int32_t period = AtLeast1(Uneven ? (AlongX ? A.X : A.Y) : side / AtLeast1(A.U));
  TRectUnion u;
  AddBands(u, A, AlongX, FromEnd, period, A.Percent * period / 100);
  return u.Region();
}

HRGN RectanglesRegion(const TEffectArea& A, bool AlongX, bool FromEnd) {
  // Centred bands across the other axis, joined with the uneven blinds.
  const bool bandsAlongX = !AlongX;
  const int32_t side = bandsAlongX ? A.W : A.H, across = bandsAlongX ? A.H : A.W;
  // d is half the opened width, centred on period / 2. Period 20 at 50 percent gives d = 5 and
  // bands 5..15, which are then ORed with the uneven blinds along the other axis.
  const int32_t period = AtLeast1(side / AtLeast1(A.U)), d = A.Percent * period / 200;
  TRectUnion u;
  const TAxisUnion axis{u, !bandsAlongX};
  for (int32_t s = period / 2 - d; s < side; s += period) axis.Add(s, s + 2 * d, 0, across);
  HRGN r = u.Region();
  CombineInto(r, BlindsRegion(A, AlongX, FromEnd, true), RGN_OR);
  return r;
}
