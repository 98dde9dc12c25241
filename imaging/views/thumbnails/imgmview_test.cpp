/*
 * Tests of the view's image list, its stored pictures and its loading, each on a view from the
 * TImgMViewTest fixture. They cover the defaults and the listener notices for inserts and deletes.
 * They check how out-of-range indexes are answered and which image stays selected after a delete.
 * They check how ietThumb fits pictures into the cell while keeping the original sizes, and how
 * pictures come from files, from multi-page references, from the ID events, or from a placeholder
 * when decoding fails. Tests that build files with tiffcp or ImageMagick's convert first check for
 * the tool with REQUIRE_TOOL.
 */
#include "imaging/views/thumbnails/imgmview.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

#include "imaging/io/core/ieimgmio.h"
#include "imaging/views/thumbnails/imgmview_testing.h"
#include "platform/rtl/tools_testing.h"

namespace {

class ImgMView : public TImgMViewTest {};

TEST_F(ImgMView, InitialState) {
  TImgMView* v = MakeView();
  EXPECT_EQ(v->ThumbWidth(), 100);
  EXPECT_EQ(v->ThumbHeight(), 100);
  EXPECT_EQ(v->HorizBorder(), 4);
  EXPECT_EQ(v->ThreadPoolSize(), 5);
  EXPECT_EQ(v->ImageCacheSize(), 10);
  // The picture list maps at most ImageCacheSize pictures: 10 by default, and 3 after
  // SetImageCacheSize(3).
  EXPECT_EQ(v->PictureList()->MaxMapped(), 10);
  EXPECT_EQ(v->ThumbnailsBorderColor(), clBlack);
  EXPECT_EQ(v->ScrollBars(), TScrollStyle::ssBoth);
  EXPECT_EQ(v->StoreType(), TIEStoreType::ietNormal);
  EXPECT_EQ(v->SelectedIndex(), -1);
  EXPECT_EQ(v->PictureList()->Prefix(), "ILIST");
  EXPECT_EQ(v->CacheList()->Prefix(), "ICACHE");
  v->SetImageCacheSize(3);
  EXPECT_EQ(v->PictureList()->MaxMapped(), 3);
  // A view made with only an owner keeps the default size of 180 by 90.
  auto* bare = new TImgMView(Form.get());
  EXPECT_EQ(bare->Width(), 180);
  EXPECT_EQ(bare->Height(), 90);
}

// The companion mirrors the list through the listener protocol.
TEST_F(ImgMView, ListenersSeeEachInsertAndDeleteOnce) {
  TImgMView* v = MakeView();
  TImgMIO* mio = v->GetImageMIO();
  EXPECT_EQ(v->GetImageMIO(), mio);
  std::vector<std::pair<int32_t, int32_t>> seen;
  // The listener records only notices that carry an operation. After InsertImage returns,
  // GetLastOperation is back to IEMV_OP_NONE, so the operation can be read only during the notice.
  v->AddBitmapChangeListener([&](TObject*, bool Destroying) {
    if (!Destroying && v->GetLastOperation() != IEMV_OP_NONE)
      seen.emplace_back(v->GetLastOperation(), v->GetLastOperationIndex());
  });
  v->InsertImage(0);
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{IEMV_OP_INSERT, 0}}));
  EXPECT_EQ(v->GetLastOperation(), IEMV_OP_NONE);
  v->InsertImage(1);
  seen.clear();
  // Past the end: appended, and listeners hear where it went.
  v->InsertImage(7);
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{IEMV_OP_INSERT, 2}}));
  EXPECT_EQ(v->GetImageCount(), 3);
  EXPECT_EQ(mio->GetParamsCount(), 3);
  // The companion's parameters move with the images: the width 77 set on image 2 is found at 1
  // once image 0 is deleted.
  mio->GetParams(2)->Width = 77;
  seen.clear();
  EXPECT_TRUE(v->DeleteImage(0));
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{IEMV_OP_DELETE, 0}}));
  EXPECT_EQ(mio->GetParamsCount(), 2);
  EXPECT_EQ(mio->GetParams(1)->Width, 77);
  EXPECT_EQ(v->GetLastOperationTarget(), 0);
  delete v;  // its listener refers to this test's locals
}

TEST_F(ImgMView, OutOfRangeIndexesAnswerNothing) {
  TImgMView* v = MakeView();
  v->InsertImage(0);
  // A delete outside 0 to count - 1 answers false. Reads outside the list give null, writes
  // outside change nothing, and the row of a missing image is 0.
  EXPECT_FALSE(v->DeleteImage(-1));
  EXPECT_FALSE(v->DeleteImage(1));
  EXPECT_EQ(v->GetImageBitmap(99), nullptr);
  EXPECT_EQ(v->GetImageBitmap(-1), nullptr);
  TIEBitmap b;
  Paint(b, 4, 4);
  v->SetImageBitmap(5, &b);
  v->SetImageFileName(-3, "x");
  EXPECT_EQ(v->GetImageRow(9), 0);
  EXPECT_EQ(v->GetImageCount(), 1);
}

TEST_F(ImgMView, DeletingReselects) {
  struct TCase {
    const char* Name;
    int32_t Count, Selected, Deleted;
    bool Multi;
    int32_t ExpectSelected;
    int32_t ExpectMultiCount;
  };
  // Where the selected picture remains, it stays selected. Deleting the selected last image of 4
  // moves the selection to 2, and deleting 0 below selection 2 shifts it to 1. A delete after the
  // selection, or of the selected middle image, leaves index 1. With multi-selection, 1 and then 3
  // selected, and 0 deleted, the selection becomes 2 with one entry in the list.
  const TCase cases[] = {
      {"selected last image deleted", 4, 3, 3, false, 2, 0}, {"image before the selection", 4, 2, 0, false, 1, 0},
      {"image after the selection", 4, 1, 3, false, 1, 0},   {"selected middle image", 4, 1, 1, false, 1, 0},
      {"nothing selected", 3, -1, 0, false, -1, 0},          {"multi-selection cleared", 5, 3, 0, true, 2, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImgMView* v = MakeView();
    v->SetEnableMultiSelect(c.Multi);
    for (int32_t i = 0; i < c.Count; ++i) {
      v->InsertImage(i);
      TIEBitmap b;
      Paint(b, 4, 4, uint8_t(i * 10));
      v->SetImageBitmap(i, &b);
    }
    if (c.Multi) v->SetSelectedImage(1);
    if (c.Selected >= 0) v->SetSelectedImage(c.Selected);
    // The blue at (0, 0) of each image's picture tells the pictures apart; before is taken only
    // when the selected image survives the delete.
    TIEBitmap* before = c.Selected >= 0 && c.Selected != c.Deleted ? v->GetIEBitmap() : nullptr;
    const uint8_t blue = before ? before->PixelRGB(0, 0)->b : 0;
    EXPECT_TRUE(v->DeleteImage(c.Deleted));
    EXPECT_EQ(v->SelectedIndex(), c.ExpectSelected);
    EXPECT_EQ(v->MultiSelectedImagesCount(), c.ExpectMultiCount);
    if (before != nullptr) {
      EXPECT_EQ(v->GetIEBitmap()->PixelRGB(0, 0)->b, blue) << "the same picture stays selected";
    }
    delete v;
  }
}

TEST_F(ImgMView, StoringFitsThumbnailsAndKeepsOriginalSizes) {
  struct TCase {
    int32_t W, H;
    TIEPixelFormat Format;
    TIEStoreType Store;
    int32_t ExpectW, ExpectH;
  };
  // ietThumb scales each picture, up or down, to fit 100 by 100 with its aspect ratio. For 400 by
  // 200 the factor is min(100/400, 100/200) = 0.25, giving 100 by 50; 64 by 256 scales by 100/256
  // to 25 by 100. ietNormal stores the size given, and both store types keep the original size.
  const TCase cases[] = {
      {400, 200, TIEPixelFormat::ie24RGB, TIEStoreType::ietThumb, 100, 50},
      {40, 20, TIEPixelFormat::ie24RGB, TIEStoreType::ietThumb, 100, 50},
      {100, 50, TIEPixelFormat::ie24RGB, TIEStoreType::ietThumb, 100, 50},
      {64, 256, TIEPixelFormat::ie1g, TIEStoreType::ietThumb, 25, 100},
      {30, 60, TIEPixelFormat::ie8g, TIEStoreType::ietThumb, 50, 100},
      {30, 60, TIEPixelFormat::ieRGB48, TIEStoreType::ietNormal, 30, 60},
      {400, 200, TIEPixelFormat::ie24RGB, TIEStoreType::ietNormal, 400, 200},
  };
  TImgMView* v = MakeView();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    v->SetStoreType(c.Store);
    v->InsertImage(0);
    TIEBitmap b;
    b.Allocate(c.W, c.H, c.Format);
    b.Fill(1);
    v->SetImageBitmap(0, &b);
    ASSERT_TRUE(v->HasImagePicture(0)) << "every format gets a picture";
    TIEBitmap* stored = v->GetImageBitmap(0);
    EXPECT_EQ(stored->Width(), c.ExpectW);
    EXPECT_EQ(stored->Height(), c.ExpectH);
    EXPECT_EQ(v->GetImageOriginalWidth(0), c.W);
    EXPECT_EQ(v->GetImageOriginalHeight(0), c.H);
    // Each picture taken with GetImageBitmap is handed back with ReleaseImageBitmap.
    v->ReleaseImageBitmap(stored, false);
    v->DeleteImage(0);
  }
}

TEST_F(ImgMView, TransparentSourceStaysUnchanged) {
  TImgMView* v = MakeView();
  v->SetStoreType(TIEStoreType::ietThumb);
  v->InsertImage(0);
  TIEBitmap b;
  Paint(b, 40, 40, 200);
  b.AlphaChannel()->Fill(0);
  b.AlphaChannel()->SetFull(false);
  v->SetImageBitmap(0, &b);
  // The caller's bitmap is left as it was. Only the stored thumbnail, scaled from 40 to 100 by
  // 100, gets grey under its fully transparent pixels and keeps an alpha channel.
  EXPECT_EQ(b.PixelRGB(5, 7)->r, 5);
  EXPECT_EQ(b.PixelRGB(5, 7)->b, 200);
  TIEBitmap* stored = v->GetImageBitmap(0);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->PixelRGB(50, 50)->b, 128) << "grey behind transparent pixels in the stored thumbnail";
  ASSERT_TRUE(stored->HasAlphaChannel());
  EXPECT_EQ(stored->GetAlpha(50, 50), 0);
  v->ReleaseImageBitmap(stored, false);
}

TEST_F(ImgMView, SelectedPictureEditedInPlaceIsWrittenBack) {
  TImgMView* v = MakeView();
  for (int32_t i = 0; i < 2; ++i) {
    v->InsertImage(i);
    TIEBitmap b;
    Paint(b, 8, 8);
    v->SetImageBitmap(i, &b);
  }
  v->SetSelectedImage(0);
  TIEBitmap* sel = v->GetIEBitmap();
  ASSERT_NE(sel, nullptr);
  // Repeated GetIEBitmap calls return the same bitmap, which is then edited in place.
  EXPECT_EQ(v->GetIEBitmap(), sel);
  ASSERT_NE(v->GetBitmap(), nullptr);
  *sel->PixelRGB(3, 3) = TRGB{9, 8, 7};
  // Selecting another image writes the edit back to image 0. The checks read 9 in b and 7 in r
  // from TRGB{9, 8, 7}.
  v->SetSelectedImage(1);
  TIEBitmap* again = v->GetImageBitmap(0);
  EXPECT_EQ(again->PixelRGB(3, 3)->b, 9);
  EXPECT_EQ(again->PixelRGB(3, 3)->r, 7);
  v->ReleaseImageBitmap(again, false);
  v->SetImageFileName(0, "other.png");
  EXPECT_TRUE(v->HasImagePicture(0)) << "a new name keeps the picture";
}

TEST_F(ImgMView, LoadFromFileOnDemandNamesEveryPage) {
  REQUIRE_TOOL("tiffcp", "libtiff-tools");
  // The three pages are 30 by 20, 40 by 10 and 5 by 5, in that order.
  const std::string a = WriteImage("a.tif", 30, 20), b = WriteImage("b.tif", 40, 10), c = WriteImage("c.tif", 5, 5);
  const std::string x = Dir.File("x.tif");
  ASSERT_EQ(RunToolCaptured({"tiffcp", a, b, c, x}).ExitStatus, 0);
  // Not on a window: nothing paints, so nothing loads on its own.
  auto* v = new TImgMView(Form.get());
  v->LoadFromFileOnDemand(x);
  ASSERT_EQ(v->GetImageCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    // Each page gets the name file::index and has no picture until it is loaded.
    EXPECT_EQ(v->GetImageFileName(i), x + "::" + std::to_string(i));
    EXPECT_FALSE(v->HasImagePicture(i));
    EXPECT_FALSE(v->QueueImage(i)) << "page references load on the calling thread";
  }
  EXPECT_EQ(v->PaintLockCount(), 0);
  EXPECT_TRUE(v->LoadImageNow(1));
  EXPECT_EQ(v->GetImageOriginalWidth(1), 40);
  // A negative page or one that is no number loads page 0.
  v->SetImageFileName(2, x + "::-1");
  EXPECT_TRUE(v->LoadImageNow(2));
  EXPECT_EQ(v->GetImageOriginalWidth(2), 30);
  v->SetImageFileName(0, x + "::two");
  EXPECT_TRUE(v->LoadImageNow(0));
  EXPECT_EQ(v->GetImageOriginalHeight(0), 20);
  // Loading page 1 also filled its parameters in the companion.
  EXPECT_EQ(v->GetImageMIO()->GetParams(1)->Width, 40);
}

TEST_F(ImgMView, GifFrameDelayInMilliseconds) {
  REQUIRE_TOOL("convert", "imagemagick");
  const std::string a = WriteImage("a.png", 8, 8, 10), b = WriteImage("b.png", 8, 8, 200);
  const std::string gif = Dir.File("x.gif");
  // convert's -delay counts hundredths of a second, so 5 becomes 50 ms.
  ASSERT_EQ(RunToolCaptured({"convert", "-delay", "5", a, b, gif}).ExitStatus, 0);
  TImgMView* v = MakeView();
  v->LoadFromFileOnDemand(gif);
  ASSERT_EQ(v->GetImageCount(), 2);
  EXPECT_TRUE(v->LoadImageNow(1));
  EXPECT_EQ(v->GetImageDelayTime(1), 50);
  TIEBitmap* frame = v->GetImageBitmap(1);
  EXPECT_GT(frame->PixelRGB(2, 2)->b, 150) << "the second frame, not the first";
  v->ReleaseImageBitmap(frame, false);
}

TEST_F(ImgMView, ThumbnailLoadUsesTheCellAsWantedSize) {
  const std::string jpg = WriteImage("big.jpg", 800, 400);
  TImgMView* v = MakeView();
  v->SetStoreType(TIEStoreType::ietThumb);
  v->InsertImage(0);
  v->SetImageFileName(0, jpg);
  EXPECT_TRUE(v->LoadImageNow(0));
  TIEBitmap* b = v->GetImageBitmap(0);
  // The 800 by 400 JPEG fits the 100 by 100 cell as 100 by 50. Under jsAuto the decoder picks a
  // reduced scale, recorded in JPEGScaleUsed as more than 1.
  EXPECT_EQ(b->Width(), 100);
  EXPECT_EQ(b->Height(), 50);
  v->ReleaseImageBitmap(b, false);
  EXPECT_EQ(v->GetImageOriginalWidth(0), 800) << "the JPEG's stored size, not the reduced decode";
  EXPECT_EQ(v->GetImageMIO()->GetParams(0)->JPEGScale, TIEJPEGScale::jsAuto);
  EXPECT_GT(v->GetImageMIO()->GetParams(0)->JPEGScaleUsed, 1);
}

TEST_F(ImgMView, FailedLoadStoresThePlaceholder) {
  const std::string bad = Dir.File("bad.png");
  {
    std::ofstream f(bad, std::ios::binary);
    // The file starts like a PNG but holds only filler after that, so decoding fails.
    f << "\x89PNG\r\n\x1a\n" << std::string(40, 'x');
  }
  TImgMView* v = MakeView();
  v->SetThumbWidth(60);
  v->SetThumbHeight(40);
  v->InsertImage(0);
  v->SetImageFileName(0, bad);
  // A failed load answers false yet stores a placeholder of the cell's size, 60 by 40: more than
  // half white, with a blue mark.
  EXPECT_FALSE(v->LoadImageNow(0));
  ASSERT_TRUE(v->HasImagePicture(0));
  TIEBitmap* b = v->GetImageBitmap(0);
  EXPECT_EQ(b->Width(), 60);
  EXPECT_EQ(b->Height(), 40);
  int32_t white = 0, blue = 0, grey = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 60; ++x) {
      const TRGB p = *b->PixelRGB(x, y);
      white += p.r == 255 && p.g == 255 && p.b == 255;
      blue += p.r == 0 && p.g == 0 && p.b == 255;
      grey += p.r == 128 && p.g == 128 && p.b == 128;
    }
  EXPECT_GT(white, 60 * 40 / 2);
  EXPECT_GT(blue, 20);
  EXPECT_GT(grey, 5) << "the shadow shows beside the blue mark";
  v->ReleaseImageBitmap(b, false);

  // When OnWrongImage sets Handled, the handler's drawing is stored instead. The handler gets a
  // bitmap at cell size, and TRGB{1, 2, 3} reads back with r 3.
  v->OnWrongImage = [](TObject*, TIEBitmap* Out, int32_t idx, bool& Handled) {
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(Out->Width(), 60);
    Out->Fill(0);
    *Out->PixelRGB(1, 1) = TRGB{1, 2, 3};
    Handled = true;
  };
  EXPECT_FALSE(v->LoadImageNow(0));
  b = v->GetImageBitmap(0);
  EXPECT_EQ(b->PixelRGB(1, 1)->r, 3);
  EXPECT_EQ(b->PixelRGB(2, 2)->r, 0);
  v->ReleaseImageBitmap(b, false);
}

TEST_F(ImgMView, PicturesByIdComeFromTheEvents) {
  TImgMView* v = MakeView();
  v->InsertImage(0);
  v->InsertImage(1);
  v->SetImageID(0, 4);
  v->SetImageID(1, 5);
  std::vector<int32_t> asked;
  // The event is asked once per image. The static bitmap outlives the handler, since Bitmap points
  // at it. A null answer for ID 5 leaves image 1 without a picture.
  v->OnImageIDRequestEx = [&](TObject*, int32_t ID, TIEBitmap*& Bitmap) {
    asked.push_back(ID);
    static TIEBitmap b;
    Paint(b, 12, 6);
    Bitmap = ID == 4 ? &b : nullptr;
  };
  EXPECT_TRUE(v->LoadImageNow(0));
  EXPECT_TRUE(v->LoadImageNow(1));
  EXPECT_EQ(asked, (std::vector<int32_t>{4, 5}));
  EXPECT_TRUE(v->HasImagePicture(0));
  EXPECT_FALSE(v->HasImagePicture(1));
  EXPECT_FALSE(v->QueueImage(1)) << "an image with an answering event is not queued";
  // Giving the image a file name drops its ID to -1.
  v->SetImageFileName(1, "x.png");
  EXPECT_EQ(v->GetImageID(1), -1);
}

TEST_F(ImgMView, PoolOfSizeZeroNeverQueues) {
  const std::string png = WriteImage("a.png", 10, 10);
  TImgMView* v = MakeView();
  // With no loader threads, the image is not queued and no loader runs.
  v->SetThreadPoolSize(0);
  v->InsertImage(0);
  v->SetImageFileName(0, png);
  EXPECT_FALSE(v->QueueImage(0));
  EXPECT_EQ(v->QueuedCount(), 0);
  EXPECT_EQ(v->RunningLoaderCount(), 0);
}

TEST_F(ImgMView, LayoutPlacesCellsForTheVisibilityTest) {
  TImgMView* v = MakeView(250, 120);
  for (int32_t i = 0; i < 4; ++i) v->InsertImage(i);
  // With 100-pixel cells and 4-pixel borders, cell i starts at 4 + 104 × i. Cell 2 at 212 counts
  // as visible, though it runs past the 250-pixel width. Two columns put image 3 at row 1, column
  // 1.
  EXPECT_EQ(v->ImageInfo(1)->X, 4 + 104);
  EXPECT_TRUE(v->IsImageVisible(2));
  EXPECT_FALSE(v->IsImageVisible(3)) << "the fourth cell starts at 316, past the control";
  v->SetGridWidth(2);
  EXPECT_EQ(v->GetImageRow(3), 1);
  EXPECT_EQ(v->GetImageCol(3), 1);
  EXPECT_TRUE(v->IsImageVisible(3));
}

TEST_F(ImgMView, ClearEmptiesListsAndStores) {
  TImgMView* v = MakeView();
  for (int32_t i = 0; i < 3; ++i) {
    v->InsertImage(i);
    TIEBitmap b;
    Paint(b, 4, 4);
    v->SetImageBitmap(i, &b);
  }
  v->SetSelectedImage(1);
  v->Clear();
  EXPECT_EQ(v->GetImageCount(), 0);
  EXPECT_EQ(v->SelectedIndex(), -1);
  EXPECT_EQ(v->PictureList()->Count(), 0);
  // Clear keeps the cache limit at its default of 10.
  EXPECT_EQ(v->PictureList()->MaxMapped(), 10);
}

}  // namespace

// A handler of a load on the calling thread that frees the view ends the
// load there: nothing of the view is touched after it (ASan), and the asker
// gets no picture.
TEST_F(ImgMView, AHandlerFreeingTheViewEndsTheLoad) {
  const std::string bad = Dir.File("bad.png");
  {
    std::ofstream f(bad, std::ios::binary);
    f << "\x89PNG\r\n\x1a\n" << std::string(40, 'x');
  }
  const std::string png = WriteImage("good.png", 30, 20);
  using TFree = std::function<void()>;
  struct TCase {
    const char* Name;
    std::function<void(TImgMView*, TFree)> Hook;
  };
  // Each case sets the view up so that a load on the calling thread reaches the hooked handler,
  // which deletes the view on its first call. GetImageBitmap then answers null, the handler has
  // run once, and the form holds no control.
  const TCase cases[] = {
      {"OnWrongImage",
       [&bad](TImgMView* V, TFree F) {
         V->SetImageFileName(0, bad);
         V->OnWrongImage = [F](TObject*, TIEBitmap*, int32_t, bool&) { F(); };
       }},
      {"OnImageIDRequest",
       [](TImgMView* V, TFree F) {
         V->SetImageID(0, 7);
         V->OnImageIDRequest = [F](TObject*, int32_t, TBitmap*&) { F(); };
       }},
      // The view's own component, freed with it, is in the codec's call.
      {"OnIOProgress",
       [&png](TImgMView* V, TFree F) {
         V->SetImageFileName(0, png);
         V->OnIOProgress = [F](TObject*, int32_t) { F(); };
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImgMView* v = MakeView();
    v->InsertImage(0);
    int32_t calls = 0;
    c.Hook(v, [&calls, v] {
      if (++calls == 1) delete v;
    });
    EXPECT_EQ(v->GetImageBitmap(0), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Form->ControlCount(), 0);
  }
}
