/*
 * Tests the image view's selection on views whose client pixels are the image's pixels. Each shape
 * is built through the view's own methods (rectangles, ellipses, polygons, the magic wand), and
 * each test then checks three things: the point list, the point box, and the 1-bit mask that is
 * filled from those points. Further tests move and resize the selection, copy it and zoom to it,
 * and round-trip it through streams and the undo stack. Others refuse damaged streams, read
 * painted pixels back from the window, and link and unlink an overview view, including when the
 * overview's handler frees one of the two views.
 */
#include <gtest/gtest.h>

#include <vector>

#include "imaging/model/containers/iemask.h"
#include "imaging/model/processing/ieview.h"
#include "imaging/views/view/imgview.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/streams.h"

namespace {

using TPoints = std::vector<TPoint>;
// The same marker the view puts between polygons, for building expected lists.
constexpr TPoint kSep{IEPolygonSeparator, IEPolygonSeparator};

// Each test builds its views through the fixture and reads the polygon record directly to check
// points and box.
class ImgViewSelect : public TImgViewTest {
 public:
  // A view whose client pixels are the image's pixels (zoom 100, no offset).
  TImgView* Exact(int32_t W, int32_t H) {
    // At zoom 100 with no offset, so client and bitmap coordinates can be swapped freely in
    // expectations.
    TImgView* view = MakeView(W, H);
    SetImage(view, W, H);
    ShowForm();
    return view;
  }
  // A copy, so later calls on the view do not change what a test compares.
  static TPoints Points(TImgView* View) { return View->PolygonRecords[0]->Points; }
  static TRect Box(TImgView* View) {
    const TIEPolygonRecord& r = *View->PolygonRecords[0];
    return TRect{r.BoxLeft, r.BoxTop, r.BoxRight, r.BoxBottom};
  }
  // Reads the whole stream from the start, so two saved selections can be compared byte for byte.
  static std::vector<uint8_t> Bytes(TMemoryStream& S) {
    std::vector<uint8_t> b(static_cast<size_t>(S.Size()));
    S.SetPosition(0);
    if (!b.empty()) S.ReadBuffer(b.data(), S.Size());
    return b;
  }
  // Corners in the order the view appends them: top-left, top-right, bottom-right, bottom-left.
  static TPoints Rect(int32_t L, int32_t T, int32_t R, int32_t B) { return {{L, T}, {R, T}, {R, B}, {L, B}}; }
};

TEST_F(ImgViewSelect, RectanglesInEitherBaseAndAddedShapes) {
  TImgView* view = Exact(30, 20);
  view->SelectionBase = TIESelectionBase::iesbBitmap;
  // Bitmap base: the far edge 10 is exclusive, so pixel 9,9 is selected and 10,10 is not.
  view->SelectRect(0, 0, 10, 10, 0);
  EXPECT_EQ(Points(view), Rect(0, 0, 10, 10));
  EXPECT_EQ(Box(view), (TRect{0, 0, 10, 10}));
  EXPECT_TRUE(view->HasSelection());
  EXPECT_TRUE(view->SelectionMask()->IsPointInside(9, 9));
  EXPECT_FALSE(view->SelectionMask()->IsPointInside(10, 10));

  view->SelectRect(12, 12, 15, 16, 1);
  TPoints expected = Rect(0, 0, 10, 10);
  expected.push_back(kSep);
  for (TPoint p : Rect(12, 12, 15, 16)) expected.push_back(p);
  EXPECT_EQ(Points(view), expected);
  EXPECT_EQ(view->GetSelectionPointCount(), 9) << "the separator counts";
  // The box grows with the second shape, from 0..10 to 0..15 by 0..16.
  EXPECT_EQ(Box(view), (TRect{0, 0, 15, 16})) << "the separator never touches the box";
  EXPECT_TRUE(view->SelectionMask()->IsPointInside(5, 5)) << "adding keeps the first shape";
  EXPECT_TRUE(view->SelectionMask()->IsPointInside(14, 15));

  view->SelectionBase = TIESelectionBase::iesbClientArea;
  view->SelectRect(5, 7, 2, 3, 0);
  EXPECT_EQ(Points(view), Rect(2, 3, 6, 8)) << "the far edge becomes exclusive";
  EXPECT_FALSE(view->SelectionMask()->IsPointInside(14, 15)) << "Op 0 empties the mask";
  // A zero-width rectangle leaves the earlier one in place.
  view->SelectRect(5, 5, 5, 9, 0);
  EXPECT_EQ(Points(view), Rect(2, 3, 6, 8)) << "an empty rectangle changes nothing";

  // Clearing drops points, mask and Selected together.
  view->ClearSelection();
  EXPECT_FALSE(view->HasSelection());
  EXPECT_EQ(view->GetSelectionPointCount(), 0);
  EXPECT_TRUE(view->SelectionMask()->IsEmpty());
}

TEST_F(ImgViewSelect, ShapeRulesOfTheRectangle) {
  TImgView* view = Exact(20, 20);
  // Not resizable: shifted inside, not cut, and pinned at the last column.
  view->SetSelectionOptions(TIESelectionOptions{TIESelectionOptionsItem::iesoMoveable});
  view->DragSelectionRect(15, 5, 25, 10, false, false);
  EXPECT_EQ(Points(view), Rect(14, 5, 19, 11));

  // Ratio 2 makes the height twice the width and turns resizing back on.
  view->SetSelectionAspectRatio(2);
  EXPECT_TRUE(view->SelectionOptions.Contains(TIESelectionOptionsItem::iesoSizeable));
  view->SelectionBase = TIESelectionBase::iesbBitmap;
  // A width of 4 gives a height of 8, so the bottom is 2 + 8 = 10.
  view->SelectRect(2, 2, 6, 3, 0);
  EXPECT_EQ(Points(view), Rect(2, 2, 6, 10)) << "height from the width";
  // A width of 12 wants 24 rows, past 20; so X2 = round(18 / 2 + 2) = 11 and the bottom is clamped
  // to 20.
  view->SelectRect(2, 2, 14, 3, 0);
  EXPECT_EQ(Points(view), Rect(2, 2, 11, 20)) << "too high: the width from the height";

  view->SetSelectionAspectRatio(-1);
  view->SelectionBase = TIESelectionBase::iesbClientArea;
  // Client (2,2)-(8,15) becomes 2..9 across after the exclusive step, and the square height makes
  // Y2 = 9 + 2 − 2 = 9.
  view->DragSelectionRect(2, 2, 8, 15, false, true);
  EXPECT_EQ(Points(view), Rect(2, 2, 9, 9)) << "square";
}

TEST_F(ImgViewSelect, AFixedSizeSelectionIsCentredAndCannotBeResized) {
  TImgView* view = Exact(40, 40);
  view->FixedSelectionWidth = 10;
  view->FixedSelectionHeight = 8;
  // Ratio 0 means the fixed 10 × 8 size and removes iesoSizeable.
  view->SetSelectionAspectRatio(0);
  EXPECT_FALSE(view->SelectionOptions.Contains(TIESelectionOptionsItem::iesoSizeable));
  view->DragSelectionRect(3, 3, 20, 20, false, false);
  // Centred on the pointer at (20,20): 20 − 5 = 15 and 20 − 4 = 16 to 24 and 23, plus the
  // exclusive step.
  EXPECT_EQ(Points(view), Rect(15, 16, 25, 24));
  // The drag fills no mask, so it is filled here before the index test.
  view->UpdateSelectionMask();
  EXPECT_EQ(view->GripAt(15, 16, false), 0) << "no grips";
  EXPECT_EQ(view->SelectionIndexAt(20, 20, false), 0) << "it still moves";
}

TEST_F(ImgViewSelect, EllipsesPolygonsAndTheirEvents) {
  TImgView* view = Exact(40, 40);
  int32_t changing = 0, changed = 0;
  view->OnSelectionChanging = [&](TObject*) { ++changing; };
  view->OnSelectionChange = [&](TObject*) { ++changed; };
  // Radius 2 gives Trunc(12.6) = 12 points, raised to the minimum of 50.
  view->DragSelectionEllipse(10, 10, 12, 12, false, false);
  EXPECT_EQ(view->GetSelectionPointCount(), 50) << "radius 2 still gets 50 points";
  // The first point lies at angle 0: centre x 10 plus radius 2, at y 10.
  EXPECT_EQ(Points(view)[0], (TPoint{12, 10}));
  view->DragSelectionEllipse(20, 20, 30, 25, false, false);
  EXPECT_EQ(view->GetSelectionPointCount(), 50) << "Trunc(5 x 2 pi) is below 50";
  view->DragSelectionEllipse(20, 20, 30, 30, false, false);
  EXPECT_EQ(view->GetSelectionPointCount(), 62) << "Trunc(10 x 2 pi)";
  EXPECT_EQ(changing, 3);

  // Set as a mouse press would before an adding drag.
  view->PointCountAtMouseDown = view->GetSelectionPointCount();
  // The first move adds a separator and 50 points. The second drops exactly those and adds a new
  // 50, since radius 4 gives 25, raised to 50.
  view->DragSelectionEllipse(5, 5, 8, 8, true, false);
  view->DragSelectionEllipse(5, 5, 9, 9, true, false);
  EXPECT_EQ(view->GetSelectionPointCount(), 62 + 1 + 50) << "the gesture's own shape is replaced";

  // Not adding, so the ellipses are cleared first.
  view->BeginPolygon(2, 2, false, false);
  EXPECT_TRUE(view->PolygonSelecting);
  view->AddSelectionPoint(12, 2);
  view->AddSelectionPoint(12, 12);
  view->AddSelectionPoint(12, 12);  // the double-click's point
  // Closing drops the double-click's point and leaves the triangle (2,2), (12,2), (12,12), which
  // holds (10,4) but not (4,10).
  view->ClosePolygon(false, true);
  EXPECT_FALSE(view->PolygonSelecting);
  EXPECT_EQ(view->GetSelectionPointCount(), 3);
  EXPECT_TRUE(view->SelectionMask()->IsPointInside(10, 4));
  EXPECT_FALSE(view->SelectionMask()->IsPointInside(4, 10));
  EXPECT_EQ(changed, 1);

  // Events see the property's own base while a gesture runs in client mode.
  TIESelectionBase seen = TIESelectionBase::iesbClientArea;
  view->OnSelectionChanging = [&](TObject*) { seen = view->SelectionBase; };
  // Simulates a gesture running in client mode while the property itself says bitmap.
  view->SavedSelectionBase = TIESelectionBase::iesbBitmap;
  view->SelectionBase = TIESelectionBase::iesbClientArea;
  view->SelectionBaseSwapped = true;
  view->DragSelectionRect(1, 1, 5, 5, false, false);
  EXPECT_EQ(seen, TIESelectionBase::iesbBitmap);
  EXPECT_EQ(view->SelectionBase, TIESelectionBase::iesbClientArea);
}

TEST_F(ImgViewSelect, MagicWandModes) {
  // Two white 4 × 4 squares on black, at 2..5 and 10..13; only the mode decides whether the second
  // is taken.
  TImgView* view = MakeView(20, 20);
  TIEBitmap* b = view->GetIEBitmap();
  b->Allocate(20, 20, TIEPixelFormat::ie24RGB);
  b->Fill(0);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      *b->PixelRGB(2 + x, 2 + y) = TRGB{255, 255, 255};
      *b->PixelRGB(10 + x, 10 + y) = TRGB{255, 255, 255};
    }
  view->Update();
  ShowForm();
  struct Case {
    uint8_t Mode;
    bool Second;  // the unconnected square is selected too
  };
  // Mode 0 traces an outline, mode 1 fills what is connected to the click, mode 2 takes similar
  // colours anywhere.
  for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
    view->ClearSelection();
    view->WandMode = c.Mode;
    view->MagicWandSelect(3, 3, false);
    EXPECT_TRUE(view->HasSelection()) << int(c.Mode);
    EXPECT_TRUE(view->SelectionMask()->IsPointInside(5, 5)) << int(c.Mode);
    EXPECT_FALSE(view->SelectionMask()->IsPointInside(6, 6)) << int(c.Mode);
    EXPECT_EQ(view->SelectionMask()->IsPointInside(11, 11), c.Second) << int(c.Mode);
    EXPECT_EQ(view->GetSelectionPointCount() > 0, c.Mode == 0) << "only mode 0 traces the outline";
  }
  view->WandMode = 0;
  view->MagicWandSelect(3, 3, false);
  view->MagicWandSelect(11, 11, true);
  EXPECT_TRUE(view->SelectionMask()->IsPointInside(3, 3)) << "added";
  EXPECT_TRUE(view->SelectionMask()->IsPointInside(11, 11));
  const int32_t count = view->GetSelectionPointCount();
  // x = 20 equals the width, so the click is outside the image.
  view->MagicWandSelect(20, 3, false);
  EXPECT_EQ(view->GetSelectionPointCount(), count) << "a click outside does nothing";
}

TEST_F(ImgViewSelect, MovingWithAndWithoutCutBorders) {
  TImgView* view = Exact(30, 30);
  view->SelectionBase = TIESelectionBase::iesbBitmap;
  view->SelectRect(10, 10, 20, 20, 0);
  // Box 10..20 in 30: 15 across is cut back to 10, while −2 down fits, giving 20..30 by 8..18.
  view->MoveSelection(15, -2);
  EXPECT_TRUE(view->RectangleMoving);
  EXPECT_EQ(Points(view), Rect(20, 8, 30, 18)) << "held inside";

  TIESelectionOptions options = view->SelectionOptions;
  options.Include(TIESelectionOptionsItem::iesoCutBorders);
  view->SetSelectionOptions(options);
  view->SelectRect(10, 10, 20, 20, 0);
  // With cut borders, 25..35 may hang out; the points are clamped to 30.
  view->MoveSelection(15, 0);
  EXPECT_EQ(Points(view), Rect(25, 10, 30, 20)) << "hangs out and is cut";
  // Nothing of 25..30 would overlap after 40, so the offset drops to 0.
  view->MoveSelection(40, 0);
  EXPECT_EQ(Points(view), Rect(25, 10, 30, 20)) << "never leaves completely";

  view->SelectRect(2, 2, 6, 6, 0);
  view->SelectRect(10, 2, 14, 6, 1);
  // Two shapes are not a single rectangle, so the mask is translated too. The second square moves
  // to 13..17 by 3..7, exclusive, so (16,6) is inside and (16,7) is not.
  view->MoveSelection(3, 1);
  EXPECT_FALSE(view->RectangleMoving);
  EXPECT_TRUE(view->SelectionMask()->IsPointInside(16, 6)) << "the mask moves with the shapes";
  EXPECT_FALSE(view->SelectionMask()->IsPointInside(16, 7));
  EXPECT_FALSE(view->SelectionMask()->IsPointInside(2, 2));
  EXPECT_EQ(Points(view)[0], (TPoint{5, 3}));
}

// Two shapes moved with cut borders: wherever the outline ends up, the mask
// selects exactly the pixels inside it.
TEST_F(ImgViewSelect, CutMovesKeepTheMaskWithTheOutline) {
  struct Case {
    const char* What;
    int32_t Dx, Dy;
  } cases[] = {
      {"inside", 3, 1},          {"hangs out and is cut", 20, 0}, {"past the right edge", 40, 0},
      {"past the left", -40, 0}, {"past the bottom", 0, 40},      {"past the top", 0, -40},
  };
  TImgView* view = Exact(30, 30);
  view->SelectionBase = TIESelectionBase::iesbBitmap;
  TIESelectionOptions options = view->SelectionOptions;
  options.Include(TIESelectionOptionsItem::iesoCutBorders);
  view->SetSelectionOptions(options);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    view->SelectRect(2, 2, 6, 6, 0);
    view->SelectRect(10, 2, 14, 6, 1);
    view->MoveSelection(c.Dx, c.Dy);
    const TPoints points = Points(view);
    TIEMask outline;
    outline.Allocate(30, 30, 1);
    // The moved outline filled into a fresh mask of the same size is the reference for the view's
    // mask.
    outline.FillPolygon(1, points.data(), static_cast<int32_t>(points.size()));
    TIEMask* mask = view->SelectionMask();
    int32_t differ = 0, selected = 0;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 30; ++x) {
        differ += mask->IsPointInside(x, y) != outline.IsPointInside(x, y);
        selected += mask->IsPointInside(x, y);
      }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(selected, 0);
  }
}

TEST_F(ImgViewSelect, GripsAndResizing) {
  TImgView* view = Exact(40, 40);
  view->SelectionBase = TIESelectionBase::iesbBitmap;
  struct Case {
    TIEGrip G;
    TPoint To;
    bool Constrain;
    TIEGrip Result;
    TPoints Points;
  };
  // Each resize starts again from box 10..20 with a start rectangle of the same shape, so
  // constrained cases use ratio 1.
  const Case cases[] = {
      {1, {25, 25}, false, 3, Rect(20, 20, 25, 25)},  // past the opposite corner: flipped
      {1, {12, 14}, false, 1, Rect(12, 14, 20, 20)}, {6, {30, 15}, false, 6, Rect(10, 10, 31, 20)},
      {5, {25, 15}, false, 6, Rect(20, 10, 25, 20)}, {8, {15, 30}, false, 8, Rect(10, 10, 20, 31)},
      {3, {30, 12}, true, 3, Rect(10, 10, 31, 31)},  {7, {15, 5}, true, 1, Rect(5, 5, 20, 20)},
  };
  for (const Case& c : cases) {
    view->SelectRect(10, 10, 20, 20, 0);
    view->GripStartRect = TRect{10, 10, 20, 20};
    // Grip 3 to (30,12), constrained: Y = 9 + 21 = 30, then both far edges get one added, giving
    // 31 by 31.
    EXPECT_EQ(view->ResizeSelectionByGrip(c.G, c.To.X, c.To.Y, c.Constrain), c.Result) << c.G << " " << c.To.X;
    EXPECT_EQ(Points(view), c.Points) << c.G << " " << c.To.X;
  }
  // Box 10..30 in 40, so corner and edge positions below lie near 10 and 30.
  view->SelectRect(10, 10, 30, 30, 0);
  struct Hit {
    TPoint At;
    bool Shift;
    TIEGrip Grip;
  };
  for (const Hit h : {Hit{{12, 8}, false, 1}, Hit{{35, 5}, false, 2}, Hit{{31, 30}, false, 3}, Hit{{10, 20}, false, 5},
                      Hit{{31, 20}, false, 6}, Hit{{20, 11}, false, 7}, Hit{{20, 29}, false, 8},
                      Hit{{20, 20}, false, 0}, Hit{{12, 8}, true, 0}})
    EXPECT_EQ(view->GripAt(h.At.X, h.At.Y, h.Shift), h.Grip) << h.At.X << "," << h.At.Y;
  // Index 0 means inside a moveable selection; outside or with Shift, -1.
  EXPECT_EQ(view->SelectionIndexAt(15, 15, false), 0);
  EXPECT_EQ(view->SelectionIndexAt(35, 15, false), -1);
  EXPECT_EQ(view->SelectionIndexAt(15, 15, true), -1) << "Shift adds instead";
}

TEST_F(ImgViewSelect, BoundsCopyAndZoom) {
  TImgView* view = Exact(40, 30);
  view->SelectionBase = TIESelectionBase::iesbBitmap;
  // Box 4..12 by 3..8, so inclusive bounds are 4..11 by 3..7.
  view->SelectRect(4, 3, 12, 8, 0);
  EXPECT_EQ((TRect{view->SelectionLeft(), view->SelectionTop(), view->SelectionRight(), view->SelectionBottom()}),
            (TRect{4, 3, 11, 7}));
  TIEBitmap copy;
  view->CopySelectionToBitmap(&copy);
  // The copy is 8 × 5: the inclusive mask bounds plus one.
  EXPECT_EQ(copy.Width(), 8);
  EXPECT_EQ(copy.Height(), 5);
  EXPECT_EQ(*copy.PixelRGB(0, 0), (TRGB{0, 3, 4}));
  EXPECT_EQ(*copy.PixelRGB(7, 4), (TRGB{0, 7, 11}));

  // Zoom 500 from min(30 / 5, 40 / 8) × 100. The selection is cleared first, so it is gone
  // afterwards.
  view->ZoomToSelection();
  EXPECT_FALSE(view->HasSelection());
  EXPECT_DOUBLE_EQ(view->Zoom(), 500);
  EXPECT_EQ(view->ViewOriginX(), 20);
  EXPECT_EQ(view->ViewOriginY(), 15 - (30 - 25) / 2) << "centred in the view";
}

TEST_F(ImgViewSelect, StreamsRoundTripByteForByteAndSnapshots) {
  TImgView* view = Exact(30, 20);
  // An ellipse first and then an added rectangle, so the stream holds two polygons and a
  // separator.
  view->DragSelectionEllipse(10, 10, 15, 14, false, false);
  view->SelectionBase = TIESelectionBase::iesbBitmap;
  view->SelectRect(20, 2, 28, 9, 1);
  TMemoryStream a;
  view->SaveSelectionToStream(&a);
  EXPECT_EQ(a.Size(), 50 + 8 * view->GetSelectionPointCount() + 20 * 4);

  TImgView* other = MakeView(30, 20);
  // A second view of the same image size, placed beside the first.
  other->SetBounds(40, 0, 30, 20);
  SetImage(other, 30, 20);
  a.SetPosition(0);
  EXPECT_TRUE(other->LoadSelectionFromStream(&a));
  EXPECT_TRUE(other->HasSelection());
  EXPECT_TRUE(other->PolygonRecords[0]->Visible);
  TMemoryStream b;
  other->SaveSelectionToStream(&b);
  // Loading and saving again gives the same bytes, so nothing is lost or moved on a same-size
  // load.
  EXPECT_EQ(Bytes(a), Bytes(b));

  // Snapshot, clear, restore: the restored selection saves to the same bytes as before.
  view->PushSelection();
  view->ClearSelection();
  EXPECT_TRUE(view->PopSelection());
  TMemoryStream c;
  view->SaveSelectionToStream(&c);
  EXPECT_EQ(Bytes(a), Bytes(c));
  EXPECT_FALSE(view->PopSelection()) << "nothing left";
}

TEST_F(ImgViewSelect, ALoadIntoANarrowerImageMovesToTheRightEdge) {
  TImgView* wide = MakeView(100, 60);
  SetImage(wide, 200, 50);
  wide->SelectionBase = TIESelectionBase::iesbBitmap;
  // Selects the rightmost 50 columns, 150..200, of a 200-wide image.
  wide->SelectRect(150, 10, 200, 20, 0);
  TMemoryStream s;
  wide->SaveSelectionToStream(&s);

  TImgView* narrow = MakeView(100, 60);
  SetImage(narrow, 100, 50);
  s.SetPosition(0);
  ASSERT_TRUE(narrow->LoadSelectionFromStream(&s));
  // The load shifts by (100 − 50) − 150 = −100, so the rectangle ends on the narrow image's right
  // edge.
  EXPECT_EQ(Points(narrow), Rect(50, 10, 100, 20));
  const TIEMask* mask = narrow->SelectionMask();
  EXPECT_EQ(mask->Width(), 100);
  EXPECT_EQ(mask->X1(), 50);
  EXPECT_EQ(mask->X2(), 99);
  EXPECT_TRUE(mask->IsPointInside(99, 19));
  EXPECT_FALSE(mask->IsPointInside(49, 10));

  // A stored mask without rows still leaves a mask of the image size.
  TMemoryStream flat;
  TIEMask none;
  const int32_t box[4] = {0, 0, 5, 5};
  // A mask that was never allocated, saved with an empty point list.
  IEWriteSelectionState(&flat, none, {}, box, false);
  flat.SetPosition(0);
  ASSERT_TRUE(narrow->LoadSelectionFromStream(&flat));
  EXPECT_EQ(narrow->SelectionMask()->Width(), 100);
  EXPECT_EQ(narrow->SelectionMask()->Height(), 50);
  EXPECT_TRUE(narrow->SelectionMask()->IsEmpty());
}

TEST_F(ImgViewSelect, AHostileStreamIsRefusedAndTheSelectionKept) {
  TImgView* view = Exact(20, 20);
  view->SelectionBase = TIESelectionBase::iesbBitmap;
  view->SelectRect(1, 1, 5, 5, 0);
  TMemoryStream golden;
  view->SaveSelectionToStream(&golden);
  const std::vector<uint8_t> good = Bytes(golden);
  // Writes V as four little-endian bytes at offset At.
  const auto put = [](std::vector<uint8_t>& b, size_t At, uint32_t V) {
    for (int k = 0; k < 4; ++k) b[At + k] = static_cast<uint8_t>(V >> (8 * k));
  };
  std::vector<std::vector<uint8_t>> hostile;
  // Two variants, each patching one 32-bit field of the valid stream with a different large value.
  for (uint32_t n : {0x7FFFFFFFu, 0x80000000u}) {
    hostile.push_back(good);
    put(hostile.back(), 8, n);
  }
  hostile.push_back(good);
  put(hostile.back(), 29 + 32, 3);  // bits per pixel
  hostile.push_back(good);
  put(hostile.back(), 4, 0x40000000u);  // height x row length past the end
  hostile.push_back(good);
  put(hostile.back(), 0, 0xFFFFFFF0u);  // negative width
  // Every shorter prefix of the valid stream, down to empty.
  for (size_t cut = 0; cut < good.size(); ++cut) hostile.emplace_back(good.begin(), good.begin() + cut);

  // The live selection differs from the saved one, so a load that took effect even in part would
  // show in the checks below.
  view->SelectRect(2, 2, 9, 9, 0);
  for (const auto& bytes : hostile) {
    TMemoryStream t;
    if (!bytes.empty()) t.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    t.SetPosition(0);
    // Every variant must throw and leave both the points and the mask as they were.
    EXPECT_THROW(view->LoadSelectionFromStream(&t), EReadError) << bytes.size();
    EXPECT_EQ(Points(view), Rect(2, 2, 9, 9));
    EXPECT_TRUE(view->SelectionMask()->IsPointInside(8, 8));
  }
}

TEST_F(ImgViewSelect, FilledAndMarkedSelectionsOnTheBackBuffer) {
  TImgView* view = Exact(80, 60);
  view->SelectionBase = TIESelectionBase::iesbBitmap;
  // Filled: the inside of the selection is painted, not only outlined.
  view->SetSelectionOptions(view->SelectionOptions + TIESelectionOptions{TIESelectionOptionsItem::iesoFilled});
  view->SelectRect(10, 10, 40, 30, 0);
  view->Update();
  Pump();
  std::unique_ptr<TBitmap> shot = WindowPixels(view->Handle(), false);
  SavePng(*shot, "imgview_selection_filled.png");
  // Inside the selection the pixel is the image's colour inverted; outside it is unchanged.
  EXPECT_EQ(shot->Canvas()->Pixels(20, 20), TColor(~ColorToRGB(RGB(20, 20, 0)) & 0xFFFFFF)) << "inverted inside";
  EXPECT_EQ(shot->Canvas()->Pixels(50, 20), TColor(RGB(50, 20, 0)));

  // Only iesoMarkOuter is set, so the inside keeps the image's colour.
  view->SetSelectionOptions(TIESelectionOptions{TIESelectionOptionsItem::iesoMarkOuter});
  Pump();
  shot = WindowPixels(view->Handle(), false);
  SavePng(*shot, "imgview_selection_markouter.png");
  EXPECT_EQ(shot->Canvas()->Pixels(20, 20), TColor(RGB(20, 20, 0)));
  EXPECT_EQ(shot->Canvas()->Pixels(50, 20), TColor(RGB(97, 97, 97))) << "the outer area is marked";
  EXPECT_EQ(shot->Canvas()->Pixels(51, 20), TColor(RGB(51, 20, 0)));
}

}  // namespace

namespace {

TEST_F(ImgViewSelect, TheLinkedOverviewFollowsAndScrollsTheView) {
  TImgView* view = MakeView(100, 80);
  SetImage(view, 200, 160);
  TImgView* overview = MakeView(60, 48);
  overview->SetBounds(120, 0, 60, 48);
  ShowForm();
  // Linking shares the bitmap and gives the overview a fixed-size selection in bitmap coordinates
  // over the view's visible area.
  view->SetLinkedOverview(overview);
  EXPECT_EQ(overview->GetIEBitmap(), view->GetIEBitmap()) << "the overview shows this view's bitmap";
  EXPECT_TRUE(overview->AutoFit());
  EXPECT_EQ(overview->SelectionBase, TIESelectionBase::iesbBitmap);
  EXPECT_FALSE(overview->SelectionOptions.Contains(TIESelectionOptionsItem::iesoSizeable)) << "fixed size";
  // The view's 100 × 80 client area at origin 0,0.
  EXPECT_EQ(Points(overview), Rect(0, 0, 100, 80));

  view->SetViewOrigin(50, 40);
  EXPECT_EQ(Points(overview), Rect(50, 40, 150, 120)) << "the visible area follows";

  // The overview's selection moves 10 to the right, and its changing event scrolls the view by the
  // same 10.
  overview->MoveSelection(10, 0);
  overview->FireSelectionEvent(overview->OnSelectionChanging);
  EXPECT_EQ(view->ViewOriginX(), 60) << "moving the overview's selection scrolls the view";
  EXPECT_EQ(view->ViewOriginY(), 40);

  // Unlinking gives the overview its own bitmap and removes its handler.
  view->SetLinkedOverview(nullptr);
  EXPECT_NE(overview->GetIEBitmap(), view->GetIEBitmap()) << "given back a bitmap of its own";
  EXPECT_FALSE(overview->OnSelectionChanging);
  view->SetLinkedOverview(overview);
  // Freeing the linked view leaves the overview with an empty bitmap of its own.
  delete view;
  EXPECT_EQ(overview->GetIEBitmap()->Width(), 0) << "the freed view's bitmap is not kept";
  Pump();
}

// An overview's handler that frees the overview or the view while the link
// is set up ends the set-up there: nothing of either is touched after the
// free (ASan), and the one left stands unlinked.
TEST_F(ImgViewSelect, AnOverviewHandlerFreeingEitherViewEndsTheLink) {
  for (const bool freeView : {false, true}) {
    SCOPED_TRACE(freeView ? "the view freed" : "the overview freed");
    TImgView* view = MakeView(100, 80);
    SetImage(view, 200, 160);
    TImgView* overview = MakeView(60, 48);
    overview->SetBounds(120, 0, 60, 48);
    ShowForm();
    // The refs turn false when their component is freed, so the test can see which view is still
    // alive.
    const TComponentRef<TImgView> v(view), o(overview);
    int32_t calls = 0;
    // The first view-change callback during linking frees one of the two views.
    overview->OnViewChange = [&](TObject*, int32_t) {
      if (++calls == 1) delete (freeView ? view : overview);
    };
    view->SetLinkedOverview(overview);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(bool(v), !freeView);
    EXPECT_EQ(bool(o), freeView);
    if (v) {
      EXPECT_EQ(v->LinkedOverview, nullptr);
      // The surviving view must still work after the aborted link.
      v->SetViewOrigin(10, 10);
    }
    if (o) {
      EXPECT_FALSE(o->OnSelectionChanging);
    }
    // Deleting through a ref that is already null is a no-op in C++, so one of these two calls
    // does nothing.
    delete v.Get();
    delete o.Get();
    Pump();
  }
}

}  // namespace
