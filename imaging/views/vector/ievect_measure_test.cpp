// Measuring: area and length of the selection polygon, the dragged length,
// the hint box on the window and its save-under.
#include <gtest/gtest.h>

#include "imaging/model/containers/iemask.h"
#include "imaging/views/vector/ievect_testing.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"

namespace {
// The view makes one pixel 0.01 inch on each axis, and every expected inch value below rests on
// that.
class VectMeasure : public TImgVectTest {
 public:
  // A 200 x 200 view of a 200 x 200 image at 100 dpi, measuring in inches,
  // the hint's text and value captured.
  TImgVect* View() {
    TImgVect* v = MakeVect(200, 200);
    SetImage(v, 200, 200);
    v->SetDpiX(100);
    v->SetDpiY(100);
    v->SetMUnit(TIEUnits::ieuINCHES);
    // Records the text before Replace can change it, so Shown is what DrawMeasureHint built.
    v->OnMeasureHint = [this](TObject*, String& Text, double Value) {
      Shown = Text;
      ShownValue = Value;
      if (Replace) Text = *Replace;
    };
    ShowForm();
    return v;
  }
  static void Polygon(TImgVect* V, std::initializer_list<TPoint> Points) {
    for (const TPoint& p : Points) V->AddSelectionPoint(p.X, p.Y);
  }
  // The window's pixels row by row, for before and after comparisons.
  static std::vector<uint32_t> Pixels(TImgVect* V) {
    std::unique_ptr<TBitmap> b = WindowPixels(V->Handle(), false);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < b->Height(); ++y)
      for (int32_t x = 0; x < b->Width(); ++x) out.push_back(static_cast<uint32_t>(b->Canvas()->Pixels(x, y)));
    return out;
  }
  String Shown;
  double ShownValue = -1;
  std::optional<String> Replace;
};

// The suffix DrawMeasureHint appends to an area.
const String Squared = "\xC2\xB2";
}  // namespace

TEST_F(VectMeasure, SquareSelectionAreaAndLengthInInches) {
  TImgVect* v = View();
  Polygon(v, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  ASSERT_EQ(v->GetSelectionPointCount(), 4);
  v->SetHintOn(true);
  struct Case {
    TIEVectInteractItem Mode;
    bool Drawing;
    TPoint Mouse;
    String Text;
  } cases[] = {
      {TIEVectInteractItem::viSelectionArea, false, {0, 0}, "1.00 inches" + Squared},
      {TIEVectInteractItem::viSelectionLength, false, {0, 0}, "4.00 inches"},
      // While drawn: the open outline plus the segment to the mouse.
      {TIEVectInteractItem::viSelectionLength, true, {0, 150}, "3.50 inches"},
  };
  // Area 1 comes from the shoelace sum. The perimeter is 3 open plus 1 closing. While drawing, it
  // is 3 open plus 0.5 from (0,100) to the mouse at (0,150), with screen and image coordinates
  // equal here.
  for (const Case& c : cases) {
    v->VectInteract = TIEVectInteract{c.Mode};
    v->PolygonSelecting = c.Drawing;
    v->LastMousePoint = c.Mouse;
    v->DrawMeasureHint(50, 50);
    EXPECT_EQ(Shown, c.Text);
    v->RestoreHintBackground();
  }
  v->PolygonSelecting = false;
  v->MeasureToMouse = false;
  v->PolygonSelecting = true;
  // Drawing without MeasureToMouse leaves only the open outline, 3 inches.
  EXPECT_DOUBLE_EQ(v->SelectionLength(), 3.0);
}

TEST_F(VectMeasure, SubPolygonsAddUpAndShortOnesKeepThePreviousValue) {
  TImgVect* v = View();
  Polygon(v, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  // StartNewPolygon adds the separator that the asserts below find at index 4.
  v->StartNewPolygon();
  Polygon(v, {{120, 120}, {170, 120}, {170, 170}, {120, 170}});
  const TPoint* p = v->GetSelectionPoints();
  ASSERT_EQ(v->GetSelectionPointCount(), 9);
  EXPECT_EQ(p[4], (TPoint{IEPolygonSeparator, IEPolygonSeparator}));
  // The area is 1 for the first square plus 0.25 for the 50-pixel one. The length is 3 open, plus
  // 1.5 + 0.5 for the closed second square.
  EXPECT_DOUBLE_EQ(v->SelectionArea(), 1.25);
  // Each outline on its own; the last one is closed.
  EXPECT_DOUBLE_EQ(v->SelectionLength(), 3.0 + 2.0);
  v->TImgView::ClearSelection();
  Polygon(v, {{0, 0}, {100, 0}});
  EXPECT_EQ(v->SelectionArea(), 0);
  v->SetHintOn(true);
  v->VectInteract = TIEVectInteract{TIEVectInteractItem::viSelectionArea};
  // This earlier value is what DrawMeasureHint falls back on while the area is 0.
  v->LastMeasured = 2.5;
  v->DrawMeasureHint(10, 10);
  EXPECT_EQ(Shown, "2.50 inches" + Squared);
  EXPECT_EQ(ShownValue, 2.5);
}

TEST_F(VectMeasure, DragLengthCountsBothEndsAndFollowsZoom) {
  TImgVect* v = View();
  v->SetMUnit(TIEUnits::ieuPIXELS);
  v->VectInteract = TIEVectInteract{TIEVectInteractItem::viDragLength};
  v->SetHintOn(true);
  v->MouseDownX = 20, v->MouseDownY = 20;
  struct Case {
    double Zoom;
    TPoint At;
    String Text;
  } cases[] = {{100, {20, 20}, "1.41 pixels"}, {100, {119, 20}, "100.00 pixels"}, {200, {119, 19}, "50.00 pixels"}};
  for (const Case& c : cases) {
    v->SetZoom(c.Zoom);
    v->DrawMeasureHint(c.At.X, c.At.Y);
    EXPECT_EQ(Shown, c.Text) << c.Zoom;
    v->RestoreHintBackground();
  }
  double ended = 0;
  v->OnDragLenEnd = [&](TObject*, double Value) { ended = Value; };
  // EndDragLength reports LastMeasured, 50 from the last case, and turns the hint off.
  v->EndDragLength();
  EXPECT_EQ(ended, 50.0);
  EXPECT_FALSE(v->HintOn());
  Shown.clear();
  v->DrawMeasureHint(5, 5);
  EXPECT_EQ(Shown, "") << "no hint while it is off";
}

TEST_F(VectMeasure, SaveUnderRestoresTheWindowExactly) {
  TImgVect* v = View();
  v->VectInteract = TIEVectInteract{TIEVectInteractItem::viDragLength};
  v->SetHintOn(true);
  const std::vector<uint32_t> before = Pixels(v);
  // Near the bottom-right corner, so the box has to be moved inside the client area.
  v->DrawMeasureHint(190, 190);
  const TPoint at = v->HintPosition();
  EXPECT_LT(at.X, 190) << "kept within the view";
  EXPECT_NE(Pixels(v), before);
  EXPECT_EQ(v->HintSaved()->PixelFormat(), TPixelFormat::pf24bit);
  v->RestoreHintBackground();
  EXPECT_EQ(Pixels(v), before);
  EXPECT_EQ(v->HintSaved()->Width(), 1);
  // A second restore, with nothing saved, changes nothing.
  v->RestoreHintBackground();
  EXPECT_EQ(Pixels(v), before);
}

TEST_F(VectMeasure, ReplacedEmptyTextGivesAnEmptyBox) {
  TImgVect* v = View();
  v->VectInteract = TIEVectInteract{TIEVectInteractItem::viDragLength};
  v->SetHintOn(true);
  // The text is captured before it is emptied. With the press at (0,0), (40 + 1) * 0.01 on each
  // axis times sqrt 2 gives 0.58 inch.
  Replace = String();
  v->DrawMeasureHint(40, 40);
  EXPECT_EQ(Shown, "0.58 inches");
  const TPoint at = v->HintPosition();
  const int32_t w = v->HintSaved()->Width(), h = v->HintSaved()->Height();
  EXPECT_EQ(w, 12);
  const TColor brush = 0x60FFFF;
  // Inside the empty box, from 7 pixels in at the left and top to 1 pixel in at the right and
  // bottom, every pixel has the brush colour.
  EXPECT_EQ(CountColor(v->Handle(), TRect{at.X + 7, at.Y + 7, at.X + w - 1, at.Y + h - 1}, brush), (w - 8) * (h - 8));
}

TEST_F(VectMeasure, PaintRedrawsTheHintUnlessTheViewJustScrolled) {
  TImgVect* v = View();
  v->VectInteract = TIEVectInteract{TIEVectInteractItem::viDragLength};
  v->SetHintOn(true);
  v->LastMousePoint = {30, 30};
  // With SelectionHideCountdown at 0, the paint draws the hint at LastMousePoint. (38,38) lies 8
  // pixels inside a box at (30,30).
  v->SelectionHideCountdown = 0;
  const TColor brush = 0x60FFFF;
  v->Invalidate();
  UpdateWindow(v->Handle());
  EXPECT_EQ(PixelOf(v->Handle(), 38, 38), brush);
  // A nonzero countdown, as right after a scroll, makes the paint leave the hint out while still
  // painting over the old one.
  v->SelectionHideCountdown = 2;
  v->LastMousePoint = {100, 100};
  v->Invalidate();
  UpdateWindow(v->Handle());
  EXPECT_NE(PixelOf(v->Handle(), 108, 108), brush);
  EXPECT_NE(PixelOf(v->Handle(), 38, 38), brush) << "the paint covered the old hint";
}
