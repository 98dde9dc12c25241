// Drawing of vector objects: shapes measured on small targets, visibility
// and grips, the layered mode's blending, shadows and antialiasing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "imaging/views/vector/ievect_draw.h"
#include "imaging/views/vector/ievect_testing.h"
#include "imaging/views/vector/textlocale.h"
#include "platform/gui/gdi.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/tempdir_testing.h"

namespace {
// A white pf24bit target.
std::unique_ptr<TBitmap> Target(int32_t W, int32_t H, TColor Fill = clWhite) {
  // 24-bit, so Px can read each pixel as three bytes; the whole area is filled with Fill.
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(TPixelFormat::pf24bit);
  b->SetSize(W, H);
  b->Canvas()->Brush()->SetColor(Fill);
  b->Canvas()->FillRect(TRect{0, 0, W, H});
  return b;
}

// The pixel as 0xBBGGRR.
TColor Px(TBitmap* B, int32_t X, int32_t Y) {
  // Each pixel is stored as blue, green, red bytes. They are put back together with red in the low
  // byte, so results compare directly with TColor values.
  const uint8_t* p = static_cast<const uint8_t*>(B->ScanLine(Y)) + 3 * X;
  return TColor(p[2] | (p[1] << 8) | (p[0] << 16));
}

// Any colour other than pure white counts, so grey and blended pixels are ink too.
bool Inked(TBitmap* B, int32_t X, int32_t Y) { return Px(B, X, Y) != clWhite; }

int32_t CountInk(TBitmap* B, const TRect& R) {
  int32_t n = 0;
  for (int32_t y = R.Top; y < R.Bottom; ++y)
    for (int32_t x = R.Left; x < R.Right; ++x) n += Inked(B, x, y);
  return n;
}

// A 64 x 64 view showing a 64 x 64 image at 100 %, client pixels = bitmap pixels.
class VectDraw : public TImgVectTest {
 public:
  TImgVect* View() {
    TImgVect* v = MakeVect(64, 64);
    SetImage(v, 64, 64);
    v->UpdateDisplayRect();
    v->BuildCoordinateTables();
    return v;
  }
  // Copies NextObject(), then sets kind, corners and a black pen; every other field stays as
  // NextObject() returned it.
  static hobj Add(TImgVect* V, TIEVectObjectKind Kind, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    TIEVectObject o = V->NextObject();
    o.Kind = Kind;
    o.X1 = X1, o.Y1 = Y1, o.X2 = X2, o.Y2 = Y2;
    o.PenColor = clBlack;
    return V->AppendObject(o);
  }
  // The objects in bitmap coordinates on a fresh white target.
  static std::unique_ptr<TBitmap> Draw(TImgVect* V, bool Antialias = false, int32_t W = 64, int32_t H = 64) {
    auto t = Target(W, H);
    V->DrawObjects(V->GetIEBitmap(), true, -1, Antialias, t.get());
    return t;
  }
};
}  // namespace

TEST(VectShapes, ArrowHeadsBySizeClassAndZoom) {
  // K = 7 takes the formula: 7 + 3 = 10, 2 * 7 + 23 = 37, 2 * 7 + 16 = 30. K = 0 falls back to
  // class 1. At Z 0.25 the length 18 * 0.25 = 4.5 is expected to round to 4.
  struct Case {
    int32_t K;
    double Z;
    TIEVArrowHead Head;
  } cases[] = {
      {1, 1, {3, 18, 15}},  {2, 1, {4, 19, 16}}, {3, 1, {6, 26, 22}},   {4, 1, {8, 33, 26}},  {5, 1, {8, 33, 26}},
      {7, 1, {10, 37, 30}}, {1, 2, {6, 36, 30}}, {3, 0.5, {3, 13, 11}}, {1, 0.25, {1, 4, 4}}, {0, 1, {3, 18, 15}},
  };
  // 0.75 and 3.75 round to even: 1 and 4.
  for (const Case& c : cases) {
    const TIEVArrowHead h = IEVArrowHead(c.K, c.Z);
    EXPECT_EQ(h.HalfWidth, c.Head.HalfWidth) << c.K << " " << c.Z;
    EXPECT_EQ(h.Length, c.Head.Length) << c.K << " " << c.Z;
    EXPECT_EQ(h.Notch, c.Head.Notch) << c.K << " " << c.Z;
  }
}

TEST(VectShapes, ArrowLineHeadIs18LongAnd6WideNotchedAt15) {
  auto t = Target(80, 40);
  TCanvas* c = t->Canvas();
  c->Pen()->SetColor(clBlack);
  TRect box = IEVEmptyPaintBox;
  // Class 1 at Z 1 along u = (1, 0): the back is at x 70 - 18 = 52, the corners at y 20 ± 3 and
  // the notch at x 70 - 15 = 55.
  DrawArrowLine(c, {2, 20}, {70, 20}, 1, 1, true, box);
  // The head's back corners stand 18 before the end, 3 either side.
  EXPECT_TRUE(Inked(t.get(), 52, 17));
  EXPECT_TRUE(Inked(t.get(), 52, 23));
  // Rows two and more beyond the half width stay blank along the whole head.
  for (int32_t y : {15, 16, 24, 25})
    for (int32_t x = 40; x < 80; ++x) EXPECT_FALSE(Inked(t.get(), x, y)) << x << "," << y;
  // Before the head, rows 18 and 22 stay blank because the shaft is 1 px wide.
  for (int32_t x = 0; x < 52; ++x) {
    EXPECT_FALSE(Inked(t.get(), x, 18)) << x;
    EXPECT_FALSE(Inked(t.get(), x, 22)) << x;
  }
  // The notch: the back edges meet the shaft 15 before the end.
  EXPECT_FALSE(Inked(t.get(), 54, 20 - 1) && Inked(t.get(), 53, 19));
  EXPECT_TRUE(Inked(t.get(), 69, 20));
  // x comes from the line's ends and y from the head's back corners, since the shaft lies at y 20.
  EXPECT_EQ(box.Left, 2);
  EXPECT_EQ(box.Right, 70);
  EXPECT_EQ(box.Top, 17);
  EXPECT_EQ(box.Bottom, 23);
}

namespace {
struct TRulerRun {
  int32_t Ticks;
  std::unique_ptr<TBitmap> Picture;
};

// A 250 px horizontal ruler at y 70 from x 10, with an 11 px font and Z 1.
TRulerRun HorizontalRuler(TIEUnits Unit, double UnitPerPixel, uint8_t Style = 0) {
  TRulerRun r{0, Target(300, 100)};
  TIEVRuler ruler;
  ruler.Start = {10, 70}, ruler.End = {260, 70};
  ruler.Font.Height = -11;
  ruler.Style = Style;
  ruler.Unit = Unit;
  ruler.UnitPerPixelX = ruler.UnitPerPixelY = UnitPerPixel;
  TRect box = IEVEmptyPaintBox;
  r.Ticks = DrawRuler(r.Picture->Canvas(), ruler, box);
  return r;
}
}  // namespace

// 0.01 cm per pixel makes one tenth 10 px, so inc is 1. Index 25 would reach x 260, 250 px from
// Start, which equals Len and stops the loop, leaving 25 ticks.
TEST(VectShapes, CentimetreRulerTicksEvery10Longer50Labelled100) {
  TRulerRun r = HorizontalRuler(TIEUnits::ieuCENTIMETERS, 2.54 / 254);
  EXPECT_EQ(r.Ticks, 25);
  TBitmap* b = r.Picture.get();
  for (int32_t i = 0; i < 25; ++i) {
    // Half lengths at Z 1: 12 for whole units, 8 for half units, 6 for tenths.
    const int32_t x = 10 + 10 * i, half = i % 10 == 0 ? 12 : i % 5 == 0 ? 8 : 6;
    // The far end of a line is not drawn.
    EXPECT_TRUE(Inked(b, x, 70 - half + 1)) << i;
    EXPECT_TRUE(Inked(b, x, 70 + half)) << i;
    EXPECT_FALSE(Inked(b, x, 70 + half + 1)) << i;
    // Halfway between ticks, 10 px below the line, nothing is drawn.
    EXPECT_FALSE(Inked(b, x + 5, 80)) << i;
  }
  // Labels only beside every tenth tick (0, 1, 2 at 10, 110, 210).
  for (int32_t x : {10, 110, 210}) EXPECT_GT(CountInk(b, TRect{x + 1, 40, x + 9, 66}), 0) << x;
  // 40, 60 and 160 carry ticks but no labels.
  for (int32_t x : {40, 60, 160}) EXPECT_EQ(CountInk(b, TRect{x + 1, 40, x + 9, 66}), 0) << x;
}

TEST(VectShapes, FineRulerUnitsLeaveOutTicksBelowAPixel) {
  struct Case {
    TIEUnits Unit;
    double PerPixel;
    int32_t Ticks;
  } cases[] = {
      {TIEUnits::ieuINCHES, 1 / 96.0, 27},         // 9.6 px apart: every level
      {TIEUnits::ieuMILLIMETERS, 25.4 / 96, 133},  // 0.38 px: only every half unit (1.89 px)
      {TIEUnits::ieuMICRONS, 25400 / 96.0, 0},
      {TIEUnits::ieuNANOMETERS, 25400000 / 96.0, 0},
  };
  // Inches use 9.6 px per tenth, so indexes 0 to 26 fit in 250 px: 27 ticks. Millimetres use inc 5
  // at 1.89 px, giving indexes 0 to 660: 133 ticks. For microns even whole units come under 0.004
  // px apart, so there are none.
  for (const Case& c : cases) {
    TRulerRun r = HorizontalRuler(c.Unit, c.PerPixel);
    EXPECT_EQ(r.Ticks, c.Ticks) << IEVUnitNames[size_t(c.Unit)];
    // The line is drawn even when every tick level is left out.
    EXPECT_TRUE(Inked(r.Picture.get(), 100, 70)) << "the line itself";
  }
}

TEST(VectShapes, RulerLengthStylesWriteTheLengthWhereAsked) {
  // 250 px at 0.01 cm per pixel: "2.51 cm" (the length counts both ends).
  struct Case {
    uint8_t Style;
    int32_t InkFrom, InkTo;
  } cases[] = {{1, 10, 120}, {2, 90, 190}, {3, 150, 262}};
  for (const Case& c : cases) {
    TRulerRun r = HorizontalRuler(TIEUnits::ieuCENTIMETERS, 0.01, c.Style);
    EXPECT_EQ(r.Ticks, 0);
    TBitmap* b = r.Picture.get();
    // The text runs below the line; the end ticks are 9 long.
    EXPECT_TRUE(Inked(b, 10, 62));
    EXPECT_TRUE(Inked(b, 260, 79));
    int32_t left = 300, right = -1;
    // Rows from 72 down hold only the length text and the lower halves of the two end ticks, whose
    // columns are skipped.
    for (int32_t y = 72; y < 100; ++y)
      for (int32_t x = 0; x < 300; ++x)
        if (Inked(b, x, y) && x != 10 && x != 260) left = std::min(left, x), right = std::max(right, x);
    EXPECT_GE(left, c.InkFrom) << int(c.Style);
    EXPECT_LE(right, c.InkTo) << int(c.Style);
  }
}

TEST(VectShapes, AngleDrawsItsArmsArcAndValue) {
  auto t = Target(100, 100);
  TRect box = IEVEmptyPaintBox;
  // A right angle with its vertex at (50, 50). The cross product is positive, so the value is 90,
  // written with the default format.
  DrawAngle(t->Canvas(), {TPoint{10, 50}, TPoint{50, 50}, TPoint{50, 90}}, 1, 1, clBlack, {}, box);
  EXPECT_TRUE(Inked(t.get(), 30, 50));
  EXPECT_TRUE(Inked(t.get(), 50, 70));
  // The arc of radius 40 sweeps the lower-left quarter, counter-clockwise
  // from point 1 to point 3.
  const int32_t d = static_cast<int32_t>(std::lround(40 / std::sqrt(2.0)));
  // d = round(40 / √2) = 28. The arc passes near (22, 78) in the lower left and leaves (22, 22) in
  // the upper left empty.
  EXPECT_GT(CountInk(t.get(), TRect{50 - d - 2, 50 + d - 2, 50 - d + 3, 50 + d + 3}), 0);
  EXPECT_EQ(CountInk(t.get(), TRect{50 - d - 2, 50 - d - 2, 50 - d + 3, 50 - d + 3}), 0);
  EXPECT_GT(CountInk(t.get(), TRect{52, 52, 100, 70}), 0) << "the value beside point 2";
  // A slanted bold ruler drawn first on the same canvas changes nothing of it.
  auto after = Target(100, 100);
  TIEVRuler ruler;
  ruler.Start = {5, 5}, ruler.End = {95, 30};
  ruler.Font.Height = -11, ruler.Font.Weight = FW_BOLD;
  // The default Style 2 writes a length with a turned, bold font. DrawAngle has to reset both so
  // its value's pixels match the plain drawing.
  DrawRuler(after->Canvas(), ruler, box);
  DrawAngle(after->Canvas(), {TPoint{10, 50}, TPoint{50, 50}, TPoint{50, 90}}, 1, 1, clBlack, {}, box);
  for (int32_t y = 52; y < 70; ++y)
    for (int32_t x = 52; x < 100; ++x) ASSERT_EQ(Px(after.get(), x, y), Px(t.get(), x, y)) << x << "," << y;
  TRect none = IEVEmptyPaintBox;
  auto blank = Target(20, 20);
  // An unset first point draws nothing at all, arms included.
  DrawAngle(blank->Canvas(), {TPoint{IEVUnsetPoint, 0}, TPoint{5, 5}, TPoint{9, 9}}, 1, 1, clBlack, {}, none);
  EXPECT_EQ(CountInk(blank.get(), TRect{0, 0, 20, 20}), 0);
}

TEST(VectShapes, MeasureLabelsStayInsideTheTarget) {
  // Objects against the right and bottom edges of a 120 x 80 target: their
  // values move in, to the side of the line that has room. Each band holds
  // only the label (arms, ticks and arcs lie outside it).
  struct Case {
    const char* Name;
    std::array<TPoint, 3> Angle;  // or a ruler from the first point to the second
    TRect Band;
  };
  const Case cases[] = {
      {"angle", {TPoint{115, 10}, TPoint{115, 75}, TPoint{20, 75}}, TRect{70, 55, 114, 74}},
      {"ruler along the foot", {TPoint{10, 75}, TPoint{110, 75}, TPoint{}}, TRect{15, 55, 105, 74}},
      {"ruler up the right edge", {TPoint{112, 75}, TPoint{112, 5}, TPoint{}}, TRect{90, 15, 111, 65}},
  };
  // The three targets are copied side by side, 130 px apart on grey, and saved as a picture to
  // look at.
  auto strip = Target(3 * 130, 80, clGray);
  for (const Case& c : cases) {
    auto t = Target(120, 80);
    TRect box = IEVEmptyPaintBox;
    // A zero third point marks a ruler case.
    if (c.Angle[2] != TPoint{}) {
      DrawAngle(t->Canvas(), c.Angle, 1, 1, clBlack, {}, box);
    } else {
      TIEVRuler ruler;
      ruler.Start = c.Angle[0], ruler.End = c.Angle[1];
      ruler.Font.Height = -11;
      ruler.Unit = TIEUnits::ieuCENTIMETERS;
      ruler.UnitPerPixelX = ruler.UnitPerPixelY = 0.01;
      DrawRuler(t->Canvas(), ruler, box);
    }
    // The angle's vertex (115, 75) sits in the bottom-right corner, so its value moves left and up
    // by its extent. The ruler along the foot would hang its text below y 75, past 80, so the text
    // flips above the line. The ruler up the right edge would hang it right of x 112, so it flips
    // left.
    EXPECT_GT(CountInk(t.get(), c.Band), 20) << c.Name;
    strip->Canvas()->Draw(int32_t(&c - cases) * 130, 0, t.get());
  }
  const std::filesystem::path file = ArtifactDir() / "views_vector_labels_at_edges.png";
  EXPECT_TRUE(SavePng(*strip, file.string())) << file;
}

// Hidden, the object leaves only its grips. There is no edge pixel between them, each grip has a
// black frame with a white inside, and (25, 7) stays blank.
TEST_F(VectDraw, InvisibleSelectedObjectDrawsOnlyItsGrips) {
  TImgVect* v = View();
  const hobj h = Add(v, vokBox, 10, 10, 40, 40);
  v->ObjectOf(h)->Flags &= ~vofVisible;
  v->AddToSelection(h);
  auto t = Target(64, 64);
  v->DrawLayer(t.get());
  EXPECT_FALSE(Inked(t.get(), 18, 10)) << "no box edge between the grips";
  EXPECT_EQ(Px(t.get(), 6, 6), clBlack) << "grip frame";
  EXPECT_EQ(Px(t.get(), 10, 10), clWhite) << "grip inside";
  EXPECT_EQ(Px(t.get(), 25, 7), clWhite) << "middle grip";
  // Visible again, the box's top edge shows between the grips.
  v->ObjectOf(h)->Flags |= vofVisible;
  t = Target(64, 64);
  v->DrawLayer(t.get());
  EXPECT_EQ(Px(t.get(), 18, 10), clBlack);
}

TEST_F(VectDraw, GripsByKindAndCentreDiamond) {
  TImgVect* v = View();
  const hobj line = Add(v, vokLine, 10, 10, 50, 50);
  // A line shows grips only at its ends, none at the other corners of its box.
  v->AddToSelection(line);
  auto t = Target(64, 64);
  v->DrawLayer(t.get());
  EXPECT_EQ(Px(t.get(), 46, 46), clBlack) << "end grip";
  EXPECT_FALSE(Inked(t.get(), 46, 6)) << "a line has no corner grips";
  v->ObjectOf(line)->Kind = vokEllipse;
  // As an ellipse with CenterGrip set it gains corner grips and a diamond whose top is 4 px above
  // the centre (30, 30).
  v->CenterGrip = true;
  t = Target(64, 64);
  v->DrawLayer(t.get());
  EXPECT_EQ(Px(t.get(), 46, 6), clBlack) << "corner grip";
  EXPECT_EQ(Px(t.get(), 30, 30 - 4), clBlack) << "centre diamond's top";
  // A hidden memo with ImageFill and Tag 1 is expected to show its grips in the opposite colours:
  // a white frame with a black inside.
  v->ObjectOf(line)->Kind = vokMemo;
  v->ObjectOf(line)->ImageFill = true;
  v->ObjectOf(line)->Tag = 1;
  v->ObjectOf(line)->Flags &= ~vofVisible;
  v->CenterGrip = false;
  t = Target(64, 64);
  v->DrawLayer(t.get());
  EXPECT_EQ(Px(t.get(), 6, 6), clWhite) << "inverted grip frame";
  EXPECT_EQ(Px(t.get(), 10, 10), clBlack) << "inverted grip inside";
}

TEST_F(VectDraw, NothingDrawnForOnePointPolylineAndAbsentText) {
  TImgVect* v = View();
  const hobj poly = Add(v, vokPolyline, 5, 5, 30, 30);
  // Two equal points make a polyline with one distinct point, and a reset Text means no text at
  // all.
  v->ObjectOf(poly)->Points = {{3, 3}, {3, 3}};
  v->ObjectOf(poly)->PointsBox = {3, 3, 3, 3};
  const hobj text = Add(v, vokText, 10, 10, 40, 30);
  v->ObjectOf(text)->Text.reset();
  auto t = Draw(v);
  EXPECT_EQ(CountInk(t.get(), TRect{0, 0, 64, 64}), 0);
  // An empty text shows its rectangle only.
  v->ObjectOf(text)->Text = String();
  t = Draw(v);
  // The rectangle 10..40 by 10..30 is drawn inclusively, 31 by 21 px, so its outline has 2 * 31 +
  // 2 * 19 = 100 pixels.
  EXPECT_EQ(CountInk(t.get(), TRect{0, 0, 64, 64}), 2 * 31 + 2 * 19);
  EXPECT_EQ(Px(t.get(), 10, 10), clBlack);
  EXPECT_EQ(Px(t.get(), 40, 30), clBlack);
}

TEST_F(VectDraw, PolylineMapsItsPointsAndAndsWithThePen) {
  TImgVect* v = View();
  const hobj h = Add(v, vokPolyline, 10, 10, 50, 30);
  TIEVectObject& o = *v->ObjectOf(h);
  // Points are mapped from PointsBox 0..20 by 0..10 onto the object's 10..50 by 10..30, doubling
  // both axes, so (20, 0) lands at (50, 10).
  o.Points = {{0, 0}, {20, 0}, {20, 10}};
  o.PointsBox = {0, 0, 20, 10};
  o.PenColor = 0x0000FF;  // red
  // A magenta background shows the pen's AND with what lies beneath.
  auto t = Target(64, 64, 0x00FF00FF);
  v->DrawObjects(v->GetIEBitmap(), true, -1, false, t.get());
  ASSERT_EQ(o.ScreenPoints.size(), 3u);
  EXPECT_EQ(o.ScreenPoints[1], (TPoint{50, 10}));
  EXPECT_EQ(o.ScreenPoints[2], (TPoint{50, 30}));
  EXPECT_EQ(Px(t.get(), 30, 10), TColor(0x0000FF)) << "magenta AND red";
  EXPECT_EQ(Px(t.get(), 30, 40), TColor(0xFF00FF));
}

TEST_F(VectDraw, MissingPoolImageGivesCrossedRectangle) {
  TImgVect* v = View();
  const hobj h = Add(v, vokBitmap, 10, 10, 40, 40);
  // With index 7 past the pool the object is drawn as a frame with both diagonals.
  v->SetObjectBitmapIndex(h, -1);
  v->ObjectOf(h)->BitmapIndex = 7;  // past the pool
  auto t = Draw(v);
  EXPECT_EQ(Px(t.get(), 25, 25), clBlack) << "diagonals cross";
  EXPECT_EQ(Px(t.get(), 20, 20), clBlack);
  EXPECT_EQ(Px(t.get(), 10, 30), clBlack) << "frame";
  EXPECT_EQ(Px(t.get(), 20, 35), clWhite);
}

TEST_F(VectDraw, BitmapObjectStretchesItsImageAndFramesIt) {
  TImgVect* v = View();
  const hobj h = Add(v, vokBitmap, 10, 10, 29, 29);
  // Swatch(200) is expected to read back as TColor(200) inside the frame.
  auto red = Swatch(200);
  v->SetObjectBitmap(h, red.get());
  v->ObjectOf(h)->BitmapBorder = true;
  v->ObjectOf(h)->PenWidth = 2;
  v->ObjectOf(h)->PenColor = 0x00FF00;
  auto t = Draw(v);
  EXPECT_EQ(Px(t.get(), 20, 20), TColor(200));
  // The 2 px border covers columns 10 and 11 and reaches the inclusive corner (29, 29); the image
  // starts at column 12.
  EXPECT_EQ(Px(t.get(), 10, 20), TColor(0x00FF00));
  EXPECT_EQ(Px(t.get(), 11, 20), TColor(0x00FF00));
  EXPECT_EQ(Px(t.get(), 12, 20), TColor(200));
  EXPECT_EQ(Px(t.get(), 29, 29), TColor(0x00FF00));
  EXPECT_EQ(Px(t.get(), 30, 30), clWhite);
}

TEST_F(VectDraw, ImageFillBoxAndsWithBrushAndTakesPenWidthOne) {
  TImgVect* v = View();
  const hobj h = Add(v, vokBox, 10, 10, 19, 19);
  TIEVectObject& o = *v->ObjectOf(h);
  o.ImageFill = true;
  o.PenWidth = 5;
  o.BrushColor = 0x00FFFF;  // yellow keeps red and green
  // On grey 0x808080, yellow AND grey leaves 0x008080, at both inclusive corners.
  auto t = Target(64, 64, 0x808080);
  v->DrawObjects(v->GetIEBitmap(), true, -1, false, t.get());
  EXPECT_EQ(o.PenWidth, 1) << "the object itself changed";
  EXPECT_EQ(Px(t.get(), 10, 10), TColor(0x008080));
  EXPECT_EQ(Px(t.get(), 19, 19), TColor(0x008080));
  EXPECT_EQ(Px(t.get(), 20, 20), TColor(0x808080));
}

TEST_F(VectDraw, BoxesEllipsesArcsCoverTheirFarEdge) {
  TImgVect* v = View();
  struct Case {
    TIEVectObjectKind Kind;
    const char* Name;
    TPoint Ink, Blank;
  } cases[] = {
      {vokBox, "", {30, 20}, {31, 20}},
      {vokBox, "Round", {20, 10}, {10, 10}},
      {vokEllipse, "", {30, 15}, {10, 10}},
      // From angle 0 (right) counter-clockwise to pi/2 (the bottom on screen)
      // covers the top: the bottom-right quarter stays empty.
      {vokArc, "", {20, 10}, {27, 18}},
  };
  for (const Case& c : cases) {
    v->ClearObjects();
    // Each shape spans 10..30 by 10..20. The far edge at x 30 is inked, and PaintBox.Right never
    // passes 31.
    const hobj h = Add(v, c.Kind, 10, 10, 30, 20);
    // The case named "Round" expects its corner (10, 10) blank while the top edge at (20, 10) is
    // inked.
    v->ObjectOf(h)->NameText = String(c.Name);
    v->ObjectOf(h)->EndAngle = 1.5707963267948966;
    auto t = Draw(v);
    EXPECT_TRUE(Inked(t.get(), c.Ink.X, c.Ink.Y)) << int(c.Kind) << c.Name;
    EXPECT_FALSE(Inked(t.get(), c.Blank.X, c.Blank.Y)) << int(c.Kind) << c.Name;
    EXPECT_LE(v->ObjectOf(h)->PaintBox.Right, 31);
  }
}

TEST_F(VectDraw, TextInItsRectangleAndMemoGivesItsContentBack) {
  TImgVect* v = View();
  const hobj text = Add(v, vokText, 4, 4, 60, 30);
  v->ObjectOf(text)->Text = String("Hg");
  v->ObjectOf(text)->Font->Height = -16;
  auto t = Draw(v);
  // The text "Hg" at 16 px puts ink inside its rectangle and none below y 32.
  const int32_t inside = CountInk(t.get(), TRect{5, 5, 60, 30});
  EXPECT_GT(inside, 10);
  EXPECT_EQ(CountInk(t.get(), TRect{0, 32, 64, 64}), 0);

  v->ClearObjects();
  const hobj memo = Add(v, vokMemo, 4, 4, 60, 40);
  TIEVectObject& m = *v->ObjectOf(memo);
  // The memo's text must come back byte for byte after drawing. Its formats index holds at least
  // as many entries as its three characters.
  m.Text = String("ab\x80");
  m.Font->Height = -14;
  t = Draw(v);
  EXPECT_GT(CountInk(t.get(), TRect{4, 4, 60, 40}), 10);
  ASSERT_TRUE(m.Text.has_value());
  EXPECT_EQ(*m.Text, "ab\x80");
  ASSERT_TRUE(m.CharFormatIndex.has_value());
  EXPECT_GE(m.CharFormatIndex->size(), 3u);
  EXPECT_TRUE(m.Formats.has_value());
}

TEST_F(VectDraw, ZoomScalesPenAndPositionsThroughTheView) {
  TImgVect* v = View();
  v->SetZoom(200);
  v->SetViewOrigin(0, 0);
  const hobj h = Add(v, vokLine, 2, 10, 20, 10);
  v->ObjectOf(h)->PenWidth = 2;
  auto t = Target(64, 64);
  v->DrawObjects(v->GetIEBitmap(), false, -1, false, t.get());
  EXPECT_EQ(v->ObjectOf(h)->PaintMargin, 4) << "pen 2 at 200 %";
  EXPECT_TRUE(Inked(t.get(), 20, v->BitmapToScreenY(10)));
  // Without zoomed object widths the margin is the pen width itself, 2.
  v->SetZoomObjectsWidth(false);
  v->DrawObjects(v->GetIEBitmap(), false, -1, false, t.get());
  EXPECT_EQ(v->ObjectOf(h)->PaintMargin, 2);
}

TEST_F(VectDraw, BackBufferCarriesTheObjectsUnlessHidden) {
  TImgVect* v = View();
  const hobj h = Add(v, vokBox, 10, 10, 40, 40);
  v->ObjectOf(h)->BrushStyle = TBrushStyle::bsSolid;
  v->ObjectOf(h)->BrushColor = clRed;
  // Once the shown window has painted, (20, 20) reads the box's red. With HideObjects it reads the
  // image's own pixel there.
  ShowForm();
  v->Invalidate();
  UpdateWindow(v->Handle());
  EXPECT_EQ(PixelOf(v->Handle(), 20, 20), Rgb(clRed));
  v->HideObjects = true;
  v->Invalidate();
  UpdateWindow(v->Handle());
  EXPECT_EQ(PixelOf(v->Handle(), 20, 20), TColor(20 | (20 << 8))) << "the image itself";
}

// ---- Layered drawing -----------------------------------------------------------------

TEST_F(VectDraw, LayeredOpacityBlendsHalfWay) {
  TImgVect* v = View();
  v->SetLayeredDrawing(true);
  const hobj h = Add(v, vokBox, 10, 10, 30, 30);
  TIEVectObject& o = *v->ObjectOf(h);
  o.BrushStyle = TBrushStyle::bsSolid;
  o.BrushColor = clBlack;
  o.Opacity = 128;
  auto t = Draw(v);
  // Black at opacity 128 over white leaves about 255 - 128 = 127 in each channel. It is grey
  // because red equals green.
  const TColor mid = Px(t.get(), 20, 20);
  EXPECT_NEAR(mid & 0xFF, 127, 1);
  EXPECT_EQ(mid & 0xFF, (mid >> 8) & 0xFF);
  EXPECT_EQ(Px(t.get(), 40, 40), clWhite);
  o.Opacity = 255;
  t = Draw(v);
  EXPECT_EQ(Px(t.get(), 20, 20), clBlack);
}

TEST_F(VectDraw, LayeredShadowReachesPastTheObjectByItsMargin) {
  TImgVect* v = View();
  v->SetLayeredDrawing(true);
  const hobj h = Add(v, vokBox, 10, 10, 30, 30);
  TIEVectObject& o = *v->ObjectOf(h);
  o.BrushStyle = TBrushStyle::bsSolid;
  o.BrushColor = clBlack;
  auto plain = Draw(v);
  // PaintBox widened by PaintMargin bounds what the plain box touches; the shadow is expected to
  // reach past it.
  const TRect box = o.PaintBox;
  const int32_t m = o.PaintMargin;
  EXPECT_EQ(CountInk(plain.get(), TRect{box.Right + m + 1, 0, 64, 64}), 0);
  o.Shadow.Enabled = true;
  o.Shadow.OffsetX = o.Shadow.OffsetY = 5;
  // Offset 5 with radius 3 puts the shadow's bulk right of and below the box.
  o.Shadow.Radius = 3;
  auto shadowed = Draw(v);
  // The shadow shows right of and below the box, beyond the painted area.
  EXPECT_GT(CountInk(shadowed.get(), TRect{box.Right + m + 1, 12, 64, 40}), 0);
  EXPECT_GT(CountInk(shadowed.get(), TRect{12, box.Bottom + m + 1, 40, 64}), 0);
  EXPECT_LT(Px(shadowed.get(), 34, 34) & 0xFF, 0xFF);
  EXPECT_EQ(Px(shadowed.get(), 5, 5), clWhite) << "nothing above the offset side";
  // Soft: the shadow fades out rather than ending in one step.
  const int32_t a = Px(shadowed.get(), 33, 20) & 0xFF, b = Px(shadowed.get(), 38, 20) & 0xFF;
  EXPECT_LT(a, b);
  EXPECT_LT(b, 0xFF);
}

TEST_F(VectDraw, AntialiasedEllipseDiffersOnlyOnEdges) {
  TImgVect* v = View();
  v->SetLayeredDrawing(true);
  const hobj h = Add(v, vokEllipse, 8, 8, 55, 40);
  v->ObjectOf(h)->BrushStyle = TBrushStyle::bsSolid;
  v->ObjectOf(h)->BrushColor = 0x0000FF;
  v->ObjectOf(h)->PenColor = 0x0000FF;
  // Both drawings are layered. Only the antialiased one is expected to change pixels, and only
  // near colour changes in the hard one.
  auto hard = Draw(v, false);
  auto soft = Draw(v, true);
  int32_t differing = 0;
  for (int32_t y = 3; y < 61; ++y)
    for (int32_t x = 3; x < 61; ++x) {
      if (Px(hard.get(), x, y) == Px(soft.get(), x, y)) continue;
      ++differing;
      bool edge = false;
      // Lanczos halving reaches three pixels (with faint ringing).
      for (int32_t dy = -3; dy <= 3; ++dy)
        for (int32_t dx = -3; dx <= 3; ++dx) edge |= Px(hard.get(), x + dx, y + dy) != Px(hard.get(), x, y);
      EXPECT_TRUE(edge) << x << "," << y;
    }
  // More than 20 changed pixels, a pure red centre and untouched corners.
  EXPECT_GT(differing, 20);
  EXPECT_EQ(Px(soft.get(), 30, 24), TColor(0x0000FF));
  EXPECT_EQ(Px(soft.get(), 2, 2), clWhite);
}

TEST_F(VectDraw, LayeredImageFillShowsTheImageBeneath) {
  TImgVect* v = View();
  v->SetLayeredDrawing(true);
  const hobj h = Add(v, vokEllipse, 10, 10, 40, 40);
  TIEVectObject& o = *v->ObjectOf(h);
  // In layered mode ImageFill shows the image through the ellipse.
  o.ImageFill = true;
  o.BrushStyle = TBrushStyle::bsSolid;
  auto t = Draw(v);
  // The test image has red = x and green = y.
  EXPECT_EQ(Px(t.get(), 25, 30), TColor(25 | (30 << 8)));
  EXPECT_EQ(Px(t.get(), 11, 11), clWhite) << "outside the ellipse";
}

TEST(VectShapes, CharsetFollowsTheSystemLanguage) {
  struct Case {
    uint16_t Language;
    uint8_t Charset;
  } cases[] = {{LANG_ENGLISH, DEFAULT_CHARSET}, {LANG_GREEK, GREEK_CHARSET}, {LANG_RUSSIAN, RUSSIAN_CHARSET}};
  for (const Case& c : cases) {
    // IESetPrimaryLanguage answers the previous language, which is put back so later tests see the
    // system's.
    const uint16_t was = IESetPrimaryLanguage(c.Language);
    EXPECT_EQ(IEVCharset(), c.Charset) << c.Language;
    IESetPrimaryLanguage(was);
  }
}
