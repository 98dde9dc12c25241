/*
 * Tests for how TImgMView lays out, scrolls, paints and loads its thumbnails, and how it copes
 * with handlers that free the view or delete images during a paint. Each test builds a view
 * through the TImgMViewTest fixture with MakeView. Most turn scroll bars off so the client area is
 * exactly the requested size. They fill the view with images, force a paint with Redraw or
 * PaintVisibleThumbnails, then read back window pixels or view state. The pixel and position
 * numbers assume cells 100 pixels square, a first cell at 4, and a step of 104 from one cell to
 * the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/io/core/ieimgio.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "imaging/views/thumbnails/imgmview_testing.h"
#include "platform/gui/canvas.h"
#include "platform/gui/win_readback.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/messages.h"

namespace {

// Fixture helpers shared by the paint tests; both are static and keep no state between tests.
class ImgMViewPaint : public TImgMViewTest {
 public:
  // Count images with pictures of W x H, each a gradient with its own blue.
  static void Fill(TImgMView* V, int32_t Count, int32_t W = 60, int32_t H = 40) {
    // Image i gets blue 40 * i truncated to a byte, so up to seven images (blue 0..240) each get a
    // distinct blue; an eighth would wrap to 24.
    for (int32_t i = 0; i < Count; ++i) {
      V->InsertImage(i);
      TIEBitmap b;
      Paint(b, W, H, uint8_t(40 * i));
      V->SetImageBitmap(i, &b);
    }
  }
  // Leftmost column in client rows Y1..Y2 whose pixel is not Background.
  static int32_t LeftmostInk(HWND Wnd, int32_t X1, int32_t X2, int32_t Y1, int32_t Y2, TColor Background) {
    // Scans column by column, so the first hit is the smallest x; X2 and Y2 are exclusive, and -1
    // means the band is all background.
    std::unique_ptr<TBitmap> bmp = WindowPixels(Wnd, false);
    for (int32_t x = X1; x < X2; ++x)
      for (int32_t y = Y1; y < Y2; ++y)
        if (bmp->Canvas()->Pixels(x, y) != Background) return x;
    return -1;
  }
};

TEST_F(ImgMViewPaint, GridLayout) {
  struct TCase {
    int32_t GridWidth;
    TIEMDisplayMode Mode;
    int32_t Row5, Col5, X5, Y5;
  };
  // Image 5 of six: GridWidth -1 derives the column count from the width; 0 keeps one row, so
  // image 5 is column 5; 2 gives row 2, column 1 at (4 + 104, 4 + 2 * 104). mdSingle puts the
  // image at the origin with no gap.
  const TCase cases[] = {
      {-1, TIEMDisplayMode::mdGrid, 1, 2, 4 + 2 * 104, 4 + 104},  // (330 - 4) div 104 = 3 columns
      {0, TIEMDisplayMode::mdGrid, 0, 5, 4 + 5 * 104, 4},
      {2, TIEMDisplayMode::mdGrid, 2, 1, 4 + 104, 4 + 2 * 104},
      {2, TIEMDisplayMode::mdSingle, 0, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    // Labels failures by grid width only, so the two cases with width 2 share a label.
    SCOPED_TRACE(c.GridWidth);
    TImgMView* v = MakeView(330, 200);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetGridWidth(c.GridWidth);
    v->SetDisplayMode(c.Mode);
    for (int32_t i = 0; i < 6; ++i) v->InsertImage(i);
    EXPECT_EQ(v->GetImageRow(5), c.Row5);
    EXPECT_EQ(v->GetImageCol(5), c.Col5);
    EXPECT_EQ(v->ImageInfo(5)->X, c.X5);
    EXPECT_EQ(v->ImageInfo(5)->Y, c.Y5);
    // With every image in one row, the content is one origin plus one cell step tall.
    if (c.GridWidth == 0) {
      EXPECT_EQ(v->ContentHeight(), 4 + 104) << "one row";
    }
    // A fresh view per case, so settings from one case never reach the next.
    delete v;
  }
}

TEST_F(ImgMViewPaint, HitTestsAndVisibility) {
  TImgMView* v = MakeView(250, 160);
  v->SetScrollBars(TScrollStyle::ssNone);
  v->SetGridWidth(2);
  for (int32_t i = 0; i < 6; ++i) v->InsertImage(i);
  // Two columns: cell 1 spans x 108..207 and y 4..103, so y 104 falls in the gap between rows and
  // (2, 2) in the margin before the first cell; (110, 110) is row 1, column 1, index 3.
  EXPECT_EQ(v->ImageAtPos(4, 4), 0);
  EXPECT_EQ(v->ImageAtPos(110, 103), 1) << "the last pixel row of the cell";
  EXPECT_EQ(v->ImageAtPos(110, 104), -1) << "the row below it";
  EXPECT_EQ(v->ImageAtPos(2, 2), -1) << "the border around the cell";
  EXPECT_EQ(v->ImageAtPos(110, 110), 3);
  // Visibility 2 means fully shown and 1 partly shown: cell 0 (y 4..103) fits in 160 rows, while
  // cell 2 (y 108..207) is cut off. After scrolling 120 rows, cell 0 is out of view, and index 9
  // does not exist among six images.
  EXPECT_EQ(v->GetImageVisibility(0), 2);
  EXPECT_EQ(v->GetImageVisibility(2), 1);
  v->SetViewY(120);
  EXPECT_EQ(v->GetImageVisibility(0), 0);
  EXPECT_EQ(v->GetImageVisibility(9), 0);
}

TEST_F(ImgMViewPaint, ScrollingByWheelBarsAndTracking) {
  TImgMView* v = MakeView(230, 150);
  v->SetGridWidth(2);
  for (int32_t i = 0; i < 10; ++i) v->InsertImage(i);
  // Ten images in two columns make five rows, 4 + 5 * 104 = 524 pixels, more than the 150-pixel
  // height.
  EXPECT_LT(v->ClientWidth(), 230) << "the vertical bar shows";
  int32_t maxX = 0, maxY = 0;
  v->GetMaxViewOrigin(maxX, maxY);
  // The largest origin is the content height minus the client height: 524 - 150 = 374.
  EXPECT_EQ(maxY, 4 + 5 * 104 - 150);
  v->SetFocus();
  // One wheel notch down (-120) moves one cell step; the opposite notch returns to the top. Pump
  // lets the posted messages run before the checks.
  H().Wheel(At(v, 50, 50).X, At(v, 50, 50).Y, -120);
  Pump();
  EXPECT_EQ(v->ViewY(), 104);
  H().Wheel(At(v, 50, 50).X, At(v, 50, 50).Y, 120);
  Pump();
  EXPECT_EQ(v->ViewY(), 0);
  // A thumb position beyond the range must still move the view down; the exact result is not
  // checked.
  v->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 30000), 0);
  EXPECT_GT(v->ViewY(), 0);
  const int32_t tracked = v->ViewY();
  v->VScrollBarParams()->Tracking = false;
  v->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
  EXPECT_EQ(v->ViewY(), tracked) << "without tracking the box drag does not move the view";
  // SB_BOTTOM lands exactly on the largest origin computed above.
  v->Perform(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  EXPECT_EQ(v->ViewY(), maxY);
  // With the bars removed, the client area regains the full 230 x 150.
  v->SetScrollBars(TScrollStyle::ssNone);
  EXPECT_EQ(v->ClientWidth(), 230);
  EXPECT_EQ(v->ClientHeight(), 150);
}

TEST_F(ImgMViewPaint, CaptionsAreShortenedAtTheirSide) {
  TBitmap probe;
  probe.SetSize(10, 10);
  TCanvas* c = probe.Canvas();
  // A caption standalone from any view; its font is copied to the probe canvas so the widths
  // measured here match what FitCaption measures.
  TIEMText caption(nullptr, 0);
  caption.Text = u"a-long-caption-for-a-cell.jpg";
  c->Font()->Assign(caption.Font.get());
  // The limit is the width of a prefix of the caption, so the whole caption cannot fit.
  const int32_t width = c->TextWidth("a-long-caption");
  // TruncateSide 1 keeps the end of the text behind a leading "..."; 0 keeps the start and puts
  // "..." after it.
  caption.TruncateSide = 1;
  const String start = TImgMView::FitCaption(c, caption, width);
  EXPECT_EQ(start.substr(0, 3), "...");
  EXPECT_EQ(start.substr(start.size() - 4), ".jpg");
  EXPECT_LE(c->TextWidth(start), width);
  caption.TruncateSide = 0;
  const String end = TImgMView::FitCaption(c, caption, width);
  EXPECT_EQ(end.substr(0, 6), "a-long");
  EXPECT_EQ(end.substr(end.size() - 3), "...");
  EXPECT_LE(c->TextWidth(end), width);
  caption.Text = u"fits";
  // Text that already fits comes back unchanged, with no ellipsis.
  EXPECT_EQ(TImgMView::FitCaption(c, caption, width), "fits");

  // Drawn centred: a short caption starts further right than a long one.
  TImgMView* v = MakeView(230, 130);
  v->SetScrollBars(TScrollStyle::ssNone);
  v->SetStyle(TIEMStyle::iemsFlat);
  Fill(v, 2);
  v->GetImageBottomText(0)->Text = u"a-long-caption-for-a-cell.jpg";
  v->GetImageBottomText(1)->Text = u"ab";
  Redraw(v);
  const TColor band = Rgb(v->GetImageBottomText(0)->BackgroundColor);
  // Rows 94..100 are the caption band of cells 0 (x 4..103) and 1 (x 108..207); ink is any pixel
  // not in the band's background colour.
  const int32_t longLeft = LeftmostInk(v->Handle(), 4, 104, 94, 101, band);
  const int32_t shortLeft = LeftmostInk(v->Handle(), 108, 208, 94, 101, band);
  EXPECT_GE(longLeft, 4);
  EXPECT_LT(longLeft, 4 + 20) << "the shortened caption fills the cell";
  EXPECT_GT(shortLeft, 108 + 35) << "a short caption is centred";
}

// Shortened by whole characters: two- and four-byte characters stay whole at
// every width, on either side.
TEST_F(ImgMViewPaint, CaptionsAreShortenedByWholeCharacters) {
  TBitmap probe;
  probe.SetSize(10, 10);
  TCanvas* c = probe.Canvas();
  TIEMText caption(nullptr, 0);
  // Escapes for characters that take two and four bytes in UTF-8; the four-byte ones are surrogate
  // pairs in UTF-16.
  caption.Text = u"\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\U0001F600\U0001F600\u00C4\u00C4.jpg";
  c->Font()->Assign(caption.Font.get());
  // Measured on the UTF-8 form; every width from 1 up to one below this forces shortening.
  const int32_t whole = c->TextWidth(UTF16ToUTF8(caption.Text));
  for (const uint8_t side : {0, 1}) {
    caption.TruncateSide = side;
    for (int32_t width = 1; width < whole; ++width) {
      const String text = TImgMView::FitCaption(c, caption, width);
      ASSERT_TRUE(IsValidUTF8(text)) << "side " << int(side) << ", width " << width;
    }
  }
}

// Painted into a bitmap of the caller's: it gets what the view shows, the
// handler before each cell gets it too, and the view's back buffer is left
// alone.
TEST_F(ImgMViewPaint, PaintVisibleThumbnailsPaintsWhereItIsAsked) {
  TImgMView* v = MakeView(230, 130);
  v->SetScrollBars(TScrollStyle::ssNone);
  Fill(v, 3);
  Redraw(v);
  // Captured before the back buffer is painted over with a marker colour, so a back buffer left
  // unchanged shows up as pixels that still hold the marker.
  const std::unique_ptr<TBitmap> shown = WindowPixels(v->Handle(), false);
  TCanvas* back = v->BackBuffer()->Canvas();
  back->Brush()->SetColor(TColor(0xFF00FF));
  back->FillRect(Rect(0, 0, 230, 130));
  TBitmap target;
  target.SetPixelFormat(TPixelFormat::pf24bit);
  target.SetSize(230, 130);
  v->PaintVisibleThumbnails(&target);
  int32_t differ = 0, touched = 0;
  for (int32_t y = 0; y < 130; ++y)
    for (int32_t x = 0; x < 230; ++x) {
      differ += target.Canvas()->Pixels(x, y) != shown->Canvas()->Pixels(x, y);
      touched += back->Pixels(x, y) != TColor(0xFF00FF);
    }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(touched, 0);
  std::vector<TBitmap*> given;
  // One call per cell, each handed the caller's bitmap rather than the view's back buffer: three
  // entries, all equal to &target.
  v->OnBeforeImageDrawEx = [&](TObject*, int32_t, int32_t, int32_t, TIEBitmap* Dest, TRect&) {
    given.push_back(Dest->GetTBitmap());
  };
  v->PaintVisibleThumbnails(&target);
  EXPECT_EQ(given, std::vector<TBitmap*>(3, &target));
}

TEST_F(ImgMViewPaint, AllDisplayedOnceAndFarPicturesDropped) {
  std::vector<std::string> files;
  for (int32_t i = 0; i < 40; ++i) files.push_back(WriteImage("p" + std::to_string(i) + ".bmp", 20, 20, uint8_t(i)));
  TImgMView* v = MakeView(300, 120);
  v->SetScrollBars(TScrollStyle::ssNone);
  // Picture state is checked straight after each Redraw with the pool size set to zero.
  v->SetThreadPoolSize(0);
  int32_t displayed = 0;
  v->OnAllDisplayed = [&](TObject*) { ++displayed; };
  for (int32_t i = 0; i < 40; ++i) {
    v->InsertImage(i);
    v->SetImageFileName(i, files[static_cast<size_t>(i)]);
  }
  Redraw(v);
  // A second paint with nothing new must not report again.
  Redraw(v);
  EXPECT_EQ(displayed, 1) << "once, in the first pass where every visible cell has its picture";
  EXPECT_TRUE(v->HasImagePicture(0));
  // Image 30 lies far outside the first 300 pixels, so it gets no picture.
  EXPECT_FALSE(v->HasImagePicture(30));
  // Scroll to the end: the first pictures are far and can be loaded again.
  v->SetViewX(40 * 104);
  Redraw(v);
  EXPECT_EQ(displayed, 2) << "the new page's pictures all arrived";
  EXPECT_TRUE(v->HasImagePicture(39));
  EXPECT_FALSE(v->HasImagePicture(0)) << "dropped from ILIST";
  EXPECT_NE(v->ImageInfo(0)->Cached, nullptr) << "its drawn thumbnail stays";
  v->SetViewX(0);
  Redraw(v);
  // The cached thumbnail is enough to draw cell 0, so the picture is not loaded again and no new
  // report fires.
  EXPECT_FALSE(v->HasImagePicture(0)) << "drawn from ICACHE without loading";
  EXPECT_EQ(displayed, 2);
}

TEST_F(ImgMViewPaint, GridMatchesTheGoldenPicture) {
  // Three columns and two rows of 40 x 30 thumbnails with a step of 44 x 34, plus the 4-pixel
  // origin: 136 x 72.
  TImgMView* v = MakeView(3 * 44 + 4, 2 * 34 + 4);
  v->SetScrollBars(TScrollStyle::ssNone);
  v->SetThumbWidth(40);
  v->SetThumbHeight(30);
  v->SetGridWidth(3);
  v->SetBackground(TColor(0x404040));
  v->SetThumbnailsBackground(TColor(0xC0C0C0));
  v->SetThumbnailsBorderWidth(1);
  v->SetThumbnailsBorderColor(TColor(0x00FF00));
  Fill(v, 6, 30, 30);
  v->SetSelectedImage(4);
  Redraw(v);
  std::unique_ptr<TBitmap> shot = WindowPixels(v->Handle(), false);
  const std::string golden = std::string(PROJECT_TESTDATA_DIR) + "/views/thumbs_grid_3x2.png";
  // When set, the golden file is rewritten from this shot before it is loaded, so the comparison
  // then passes.
  if (std::getenv("THUMBS_WRITE_GOLDEN") != nullptr) SavePng(*shot, golden);
  TIEBitmap expected;
  TImgIO io;
  io.SetIEBitmap(&expected);
  io.LoadFromFile(golden);
  ASSERT_FALSE(io.AbortFlag) << golden;
  ASSERT_EQ(expected.Width(), shot->Width());
  ASSERT_EQ(expected.Height(), shot->Height());
  int32_t differ = 0;
  for (int32_t y = 0; y < shot->Height(); ++y)
    for (int32_t x = 0; x < shot->Width(); ++x) {
      const TRGB e = *expected.PixelRGB(x, y);
      // TColor keeps red in the low byte, then green, then blue, so the golden RGB is packed that
      // way; every pixel must match exactly.
      if (shot->Canvas()->Pixels(x, y) != TColor(e.r | (e.g << 8) | (e.b << 16))) ++differ;
    }
  EXPECT_EQ(differ, 0);
}

TEST_F(ImgMViewPaint, CaptionsFramesAndSelectionLookRight) {
  Form->SetBounds(50, 50, 480, 260);
  // Four columns by two rows of cells; seven images leave the last cell of row 1 empty.
  TImgMView* v = MakeView(4 * 104 + 4, 2 * 104 + 4);
  v->SetScrollBars(TScrollStyle::ssNone);
  v->SetGridWidth(4);
  v->SetBottomGap(18);  // room for the info band under the bottom caption
  v->SetThumbnailsInternalBorder(true);
  Fill(v, 7, 120, 70);
  for (int32_t i = 0; i < 7; ++i) {
    v->GetImageBottomText(i)->Text = i == 2 ? u"a-rather-long-file-name-2.jpg" : u"image.jpg";
    v->GetImageInfoText(i)->Text = u"120 x 70";
  }
  v->SetSelectedImage(5);
  v->SetFocus();
  Redraw(v);
  const std::string out = Dir.File("thumbs_captions.png");
  // Saving is asserted; the optional copy below is not.
  ASSERT_TRUE(SavePng(*WindowPixels(v->Handle(), false), out));
  if (const char* keep = std::getenv("THUMBS_SHOT_DIR"))
    SavePng(*WindowPixels(v->Handle(), false), String(keep) + "/thumbs_captions.png");
  // The selection rectangle lies outside the cell, three pixels wide.
  const TRect cell{4 + 104, 4 + 104, 4 + 104 + 100, 4 + 104 + 100};
  // Image 5 is row 1, column 1, so its cell starts at (108, 108); pixels 1 and 3 left of it are
  // red, and its own first column is not.
  EXPECT_EQ(PixelOf(v->Handle(), cell.Left - 1, cell.Top + 50), Rgb(clRed));
  EXPECT_EQ(PixelOf(v->Handle(), cell.Left - 3, cell.Top + 50), Rgb(clRed));
  EXPECT_NE(PixelOf(v->Handle(), cell.Left, cell.Top + 50), Rgb(clRed));
}

TEST_F(ImgMViewPaint, HandlerNarrowsTheCell) {
  TImgMView* v = MakeView(230, 130);
  v->SetScrollBars(TScrollStyle::ssNone);
  v->SetBackground(clBlack);
  v->SetThumbnailsBackground(clWhite);
  Fill(v, 1);
  v->SetSelectedImage(0);
  std::vector<int32_t> asked;
  // The handler sees the cell in cell-local coordinates, 0..100, and narrows it to 20..80.
  v->OnBeforeImageDrawEx = [&](TObject*, int32_t idx, int32_t, int32_t, TIEBitmap*, TRect& ThumbRect) {
    asked.push_back(idx);
    EXPECT_EQ(ThumbRect, Rect(0, 0, 100, 100));
    ThumbRect = Rect(20, 20, 80, 80);
  };
  Redraw(v);
  EXPECT_FALSE(asked.empty());
  // x 14 is local 10, left of the narrowed area, so it shows the black background; local 50 shows
  // the picture. Local 19 just outside the narrowed area and x 3 outside the cell are not red.
  EXPECT_EQ(PixelOf(v->Handle(), 4 + 10, 4 + 50), Rgb(clBlack)) << "outside the narrowed cell";
  EXPECT_NE(PixelOf(v->Handle(), 4 + 50, 4 + 50), Rgb(clBlack)) << "the picture inside it";
  EXPECT_NE(PixelOf(v->Handle(), 4 + 19, 4 + 50), Rgb(clRed)) << "no selection rectangle with the handler";
  EXPECT_NE(PixelOf(v->Handle(), 3, 4 + 50), Rgb(clRed));
}

// A cell's handler that frees the view ends the paint there: nothing of the
// view is touched after it (ASan), and the paint answers that the view went.
TEST_F(ImgMViewPaint, AHandlerFreeingTheViewEndsThePaint) {
  struct TCase {
    const char* Name;
    std::function<void(TImgMView*, std::function<void()>)> Hook;
  };
  // One case per handler kind; each handler frees the view on its first call.
  const TCase cases[] = {
      {"OnBeforeImageDraw",
       [](TImgMView* V, std::function<void()> Free) {
         V->OnBeforeImageDraw = [Free](TObject*, int32_t, int32_t, int32_t, TCanvas*) { Free(); };
       }},
      {"OnBeforeImageDrawEx",
       [](TImgMView* V, std::function<void()> Free) {
         V->OnBeforeImageDrawEx = [Free](TObject*, int32_t, int32_t, int32_t, TIEBitmap*, TRect&) { Free(); };
       }},
      {"OnImageDraw",
       [](TImgMView* V, std::function<void()> Free) {
         V->OnImageDraw = [Free](TObject*, int32_t, int32_t, int32_t, TCanvas*) { Free(); };
       }},
      {"OnAllDisplayed",
       [](TImgMView* V, std::function<void()> Free) { V->OnAllDisplayed = [Free](TObject*) { Free(); }; }},
      {"OnDrawProgress",
       [](TImgMView* V, std::function<void()> Free) {
         V->OnDrawProgress = [Free](TObject*, int32_t, int32_t) { Free(); };
       }},
  };
  for (const TCase& c : cases) {
    TImgMView* v = MakeView(230, 130);
    v->SetScrollBars(TScrollStyle::ssNone);
    Fill(v, 3);
    int32_t calls = 0;
    // The lambda captures v as a pointer; only the handler deletes it, so the loop never deletes v
    // itself.
    c.Hook(v, [&calls, v] {
      if (++calls == 1) delete v;
    });
    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf24bit);
    target.SetSize(230, 130);
    // The result is false when a handler freed the view, and calls stays at 1 because no later
    // cell or event reaches a handler.
    EXPECT_FALSE(v->PaintVisibleThumbnails(&target)) << c.Name;
    EXPECT_EQ(calls, 1) << c.Name << ": no cell after the free";
  }
}

// A load handler that deletes images during the paint: the pass starts again
// over the list as it is now, reading nothing of the record that went (ASan).
TEST_F(ImgMViewPaint, ALoadHandlerDeletingImagesStartsThePaintAgain) {
  TImgMView* v = MakeView(230, 130);
  v->SetScrollBars(TScrollStyle::ssNone);
  for (int32_t i = 0; i < 3; ++i) {
    v->InsertImage(i);
    // IDs 10..12 let the handler's record show which image was asked for after the list changed.
    v->SetImageID(i, 10 + i);
  }
  std::vector<int32_t> asked;
  v->OnImageIDRequest = [&asked, v](TObject*, int32_t ID, TBitmap*&) {
    asked.push_back(ID);
    // The first request deletes image 0, so the paint starts again over the two images left, whose
    // first now has ID 11.
    if (asked.size() == 1) v->DeleteImage(0);
  };
  TBitmap target;
  target.SetPixelFormat(TPixelFormat::pf24bit);
  target.SetSize(230, 130);
  // The view is still alive, so the paint reports true; only the list it walked changed.
  EXPECT_TRUE(v->PaintVisibleThumbnails(&target));
  EXPECT_EQ(v->GetImageCount(), 2);
  ASSERT_GE(asked.size(), 3u);
  EXPECT_EQ(asked[0], 10);
  EXPECT_EQ(asked[1], 11) << "the new first image is asked for";
}

}  // namespace
