#include <gtest/gtest.h>

#include <algorithm>

#include "app/batch/pipeline.h"
#include "app/options/advancedoptions_testing.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/headless.h"
#include "skin/engine/data/storedskin.h"

using namespace advopttest;

namespace {

class LivePreviews : public AdvancedOptions {
 public:
  void ShowPage(int32_t Page) {
    Options.UseText = true, Options.UseWatermark = true, Options.UseBorder = true;
    Dialog->Show();
    Dialog->Pages->SetActivePageIndex(Page);
    Pump();
  }
  TIELayer* TextLayer() { return Dialog->ImgView1->GetLayer(1); }
  TIELayer* WaterLayer() { return Dialog->ImgView2->GetLayer(1); }
  // The alpha of View's layer 1 at a point of the view; 0 off the layer.
  static int32_t AlphaAt(TImgView* View, int32_t X, int32_t Y) {
    if (View->GetLayerCount() < 2) return 0;
    const TIELayer* l = View->GetLayer(1);
    const int32_t x = X - l->PosX, y = Y - l->PosY;
    if (x < 0 || y < 0 || x >= l->Bitmap->Width() || y >= l->Bitmap->Height()) return 0;
    return l->Bitmap->AlphaChannel()->GetPixel8(x, y);
  }
  static int32_t MaxAlpha(const TIELayer* L) {
    int32_t most = 0;
    for (int32_t y = 0; y < L->Bitmap->Height(); ++y)
      for (int32_t x = 0; x < L->Bitmap->Width(); ++x)
        most = std::max<int32_t>(most, L->Bitmap->AlphaChannel()->GetPixel8(x, y));
    return most;
  }
  // A 24-bit or 32-bit picture file of W x H: white, with a red square in the
  // middle; with alpha, the left half is half transparent.
  String Picture(const String& Name, int32_t W, int32_t H, bool Alpha) {
    TImgView view(nullptr);
    TIEBitmap* b = view.GetIEBitmap();
    b->Allocate(W, H, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const bool inner = x >= W / 4 && x < W * 3 / 4 && y >= H / 4 && y < H * 3 / 4;
        *b->PixelRGB(x, y) = inner ? TRGB{0, 0, 255} : TRGB{255, 255, 255};
      }
    if (Alpha)
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) b->AlphaChannel()->SetPixel8(x, y, x < W / 2 ? 128 : 255);
    const String path = (Dir / Name).string();
    view.GetImageIO()->SaveToFile(path);
    return path;
  }
};

// On its own background the whole box shows: the layer is the box, at the
// anchor of its position, moved by the offsets.
TEST_F(LivePreviews, TextLayerSitsAtItsAnchorPlusTheOffsets) {
  Options.TextBackground = true, Options.TextShadow = false, Options.TextTrans = 100;
  ShowPage(7);
  const int32_t vw = Dialog->ImgView1->Width(), vh = Dialog->ImgView1->Height();
  Dialog->TextPositionList->SetItemIndex(3);
  ASSERT_EQ(Dialog->ImgView1->GetLayerCount(), 2);
  const int32_t w = TextLayer()->Bitmap->Width(), h = TextLayer()->Bitmap->Height();
  ASSERT_GT(w, 20);
  for (int32_t i = 0; i < 7; ++i) {
    // Choosing a position clears the offsets.
    Dialog->TextX->SetValue(7);
    Dialog->TextPositionList->SetItemIndex(i);
    EXPECT_EQ(Dialog->TextX->Value(), 0);
    ASSERT_EQ(Dialog->ImgView1->GetLayerCount(), 2);
    const TPoint at = PlaceOverlay(vw, vh, w, h, i, 0, 0);
    EXPECT_EQ(TextLayer()->Bitmap->Width(), w) << "position " << i;
    EXPECT_EQ(TextLayer()->Bitmap->Height(), h) << "position " << i;
    EXPECT_EQ(TextLayer()->PosX, at.X) << "position " << i;
    EXPECT_EQ(TextLayer()->PosY, at.Y) << "position " << i;
  }
  Dialog->TextPositionList->SetItemIndex(3);
  const int32_t x0 = TextLayer()->PosX, y0 = TextLayer()->PosY;
  Dialog->TextX->SetValue(7);
  Dialog->TextY->SetValue(-5);
  EXPECT_EQ(TextLayer()->PosX, x0 + 7);
  EXPECT_EQ(TextLayer()->PosY, y0 - 5);
}

// A drop ends a move of layer 1 (event 1): the offsets become the drop
// place less the anchor, held to -1000..1000.
TEST_F(LivePreviews, DraggingTheTextLayerWritesTheOffsets) {
  Options.TextPosition = 6, Options.TextX = 0, Options.TextY = 0;
  ShowPage(7);
  TImgView* view = Dialog->ImgView1;
  const TIELayer* layer = TextLayer();
  const int32_t x0 = layer->PosX, y0 = layer->PosY;
  const TPoint grip = view->ClientToScreen(TPoint{x0 + 10, y0 + 10});
  Headless().MouseMove(grip.X, grip.Y);
  Headless().MouseDown(grip.X, grip.Y);
  for (int32_t dx = 5; dx <= 20; dx += 5) Headless().MouseMove(grip.X + dx, grip.Y);
  Headless().MouseUp(grip.X + 20, grip.Y);
  Pump();
  EXPECT_EQ(Dialog->TextX->Value(), 20);
  EXPECT_EQ(Dialog->TextY->Value(), 0);
  EXPECT_EQ(TextLayer()->PosX, x0 + 20) << "the layer stays where it was dropped";
  EXPECT_EQ(TextLayer()->PosY, y0);

  // Other events and other layers leave the offsets.
  TextLayer()->PosX = x0 + 50;
  view->DoLayerNotify(1, 0);
  view->DoLayerNotify(0, 1);
  EXPECT_EQ(Dialog->TextX->Value(), 20);
  // Too far: the edit holds 1000, and the text drawn there is off the view.
  TextLayer()->PosX = x0 - 1500;
  TextLayer()->PosY = y0 - 1500;
  view->DoLayerNotify(1, 1);
  EXPECT_EQ(Dialog->TextX->Value(), -1000);
  EXPECT_EQ(Dialog->TextY->Value(), -1000);
  EXPECT_EQ(view->GetLayerCount(), 1);
  EXPECT_EQ(view->CurrentLayerObject(), view->GetLayer(0));
}

TEST_F(LivePreviews, ArrowKeysMoveTheFocusedLayerByOnePixel) {
  ShowPage(7);
  Dialog->ImgView1->SetFocus();
  Pump();
  const int32_t x0 = TextLayer()->PosX, y0 = TextLayer()->PosY;
  Headless().PressKey(VK_RIGHT);
  Headless().PressKey(VK_RIGHT);
  Headless().PressKey(VK_UP);
  Pump();
  EXPECT_EQ(Dialog->TextX->Value(), 2);
  EXPECT_EQ(Dialog->TextY->Value(), -1);
  EXPECT_EQ(TextLayer()->PosX, x0 + 2);
  EXPECT_EQ(TextLayer()->PosY, y0 - 1);
}

// The pointer over a layer view gives it the arrow keys; over an opacity
// slider, the slider takes them.
TEST_F(LivePreviews, PointingFocusesTheViewAndTheOpacitySlider) {
  const struct {
    int32_t Page;
    TImgView* TAdvancedOptionsWindow::*View;
    TbsSkinSlider* TAdvancedOptionsWindow::*Slider;
  } cases[] = {{7, &TAdvancedOptionsWindow::ImgView1, &TAdvancedOptionsWindow::TextTransparentSlide},
               {8, &TAdvancedOptionsWindow::ImgView2, &TAdvancedOptionsWindow::WaterTransparentSlide}};
  Options.ImageFilename = UTF8ToUTF16(Picture("mark.png", 40, 20, false));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Page);
    ShowPage(c.Page);
    ASSERT_TRUE(((*Dialog).*c.Slider)->Showing());
    TImgView* view = (*Dialog).*c.View;
    TbsSkinSlider* slider = (*Dialog).*c.Slider;
    for (TWinControl* target : {static_cast<TWinControl*>(slider), static_cast<TWinControl*>(view)}) {
      const TPoint p = target->ClientToScreen(TPoint{target->Width() / 2, target->Height() / 2});
      Headless().MouseMove(p.X, p.Y);
      Pump();
      EXPECT_TRUE(target->Focused()) << target->Name();
    }
  }
}

// The edit sets the slider and the slider the edit; the text is drawn at
// that opacity (halves to even), as the conversion blends it; at none there
// is nothing to show.
TEST_F(LivePreviews, OpacityPairsSetTheLayersOpacity) {
  Options.TextBackground = true;
  ShowPage(7);
  const struct {
    bool Slider;
    int32_t Percent, Alpha;
  } cases[] = {{false, 50, 128}, {false, 100, 255}, {false, 0, 0}, {true, 30, 76}, {true, 45, 115}};
  for (const auto& c : cases) {
    if (c.Slider)
      Dialog->TextTransparentSlide->SetValue(c.Percent);
    else
      Dialog->TextTransparentEdit->SetValue(c.Percent);
    EXPECT_EQ(Dialog->TextTransparentSlide->Value(), c.Percent);
    EXPECT_EQ(Dialog->TextTransparentEdit->Value(), c.Percent);
    if (c.Alpha == 0) {
      EXPECT_EQ(Dialog->ImgView1->GetLayerCount(), 1);
      continue;
    }
    ASSERT_EQ(Dialog->ImgView1->GetLayerCount(), 2);
    EXPECT_EQ(TextLayer()->Transparency, 255);
    EXPECT_NEAR(MaxAlpha(TextLayer()), c.Alpha, 1) << c.Percent << " %";
  }
  Dialog->WaterTransparentEdit->SetValue(50);
  EXPECT_EQ(Dialog->WaterTransparentSlide->Value(), 50);
}

TEST_F(LivePreviews, AnEmptyMemoGivesNoLayer) {
  Options.Text = u"x";
  ShowPage(7);
  EXPECT_EQ(Dialog->ImgView1->GetLayerCount(), 2);
  Dialog->MemoText->SetText("");
  Dialog->ChkTextShadow->SetChecked(true);
  EXPECT_EQ(Dialog->ImgView1->GetLayerCount(), 1);
}

// Opening on another page draws none of the samples, nor does a change
// made while their page is hidden; each page draws its own when it shows,
// as the controls then are.
TEST_F(LivePreviews, SamplesAreDrawnWhenTheirPageShows) {
  Options.TextPosition = 0, Options.TextX = 0, Options.WaterPosition = 0, Options.WaterX = 0;
  Options.ImageFilename = UTF8ToUTF16(Picture("mark.png", 40, 20, false));
  Options.WaterBackground = true, Options.WaterRound = false;
  Options.Frame1 = true, Options.F1W = 10, Options.Frame2 = false, Options.Frame3 = false;
  Options.InFrame = false, Options.BorderShadow = false;
  ShowPage(0);
  const int32_t plain = Dialog->SampleJPEGImage2->Width();
  EXPECT_EQ(Dialog->ImgView1->GetLayerCount(), 1);
  EXPECT_EQ(Dialog->ImgView2->GetLayerCount(), 1);
  EXPECT_LT(Dialog->Img3->GetIEBitmap()->Width(), plain);
  Dialog->TextX->SetValue(30);
  Dialog->WaterX->SetValue(40);
  Dialog->F1W->SetValue(20);
  EXPECT_EQ(Dialog->ImgView1->GetLayerCount(), 1);
  EXPECT_EQ(Dialog->ImgView2->GetLayerCount(), 1);
  EXPECT_LT(Dialog->Img3->GetIEBitmap()->Width(), plain);

  Dialog->Pages->SetActivePageIndex(7);
  Pump();
  ASSERT_EQ(Dialog->ImgView1->GetLayerCount(), 2);
  EXPECT_GE(TextLayer()->PosX, 30);
  EXPECT_EQ(Dialog->ImgView2->GetLayerCount(), 1) << "the watermark page is still hidden";
  Dialog->Pages->SetActivePageIndex(8);
  Pump();
  ASSERT_EQ(Dialog->ImgView2->GetLayerCount(), 2);
  EXPECT_EQ(WaterLayer()->PosX, 40);
  Dialog->Pages->SetActivePageIndex(9);
  Pump();
  EXPECT_EQ(Dialog->Img3->GetIEBitmap()->Width(), plain + 2 * 20);
}

// Alpha of the watermark layer at a point, for each choice of boxes.
TEST_F(LivePreviews, WatermarkKeyingFollowsItsAlphaAndTheBoxes) {
  const String plain = Picture("plain.png", 40, 20, false), alpha = Picture("alpha.png", 40, 20, true);
  const struct {
    String File;
    bool Background, Round;
    int32_t Corner, Edge, Middle;  // alpha at (0, 0), (20, 0), (20, 10)
  } cases[] = {
      {plain, false, false, 0, 0, 255},     // the bottom-right white drops out everywhere
      {plain, true, false, 255, 255, 255},  // the box keeps the white
      {plain, true, true, 0, 255, 255},     // its corners are cut
      {alpha, true, true, 128, 255, 255},   // own alpha: boxes ignored
      {alpha, false, false, 128, 255, 255},
  };
  Options.UseWatermark = true, Options.WaterPosition = 0, Options.WaterShadow = false;
  Options.ImageFilename = UTF8ToUTF16(plain);
  ShowPage(8);
  TImgView* view = Dialog->ImgView2;
  for (const auto& c : cases) {
    Dialog->ChkWaterBackGround->SetChecked(c.Background);
    Dialog->ChkWaterRound->SetChecked(c.Round);
    Dialog->ImageFileName->SetText(c.File);
    Dialog->RefreshWatermarkLayer(true);
    ASSERT_EQ(view->GetLayerCount(), 2);
    ASSERT_TRUE(WaterLayer()->Bitmap->HasAlphaChannel());
    const String name = c.File + (c.Background ? " box" : "") + (c.Round ? " round" : "");
    EXPECT_EQ(AlphaAt(view, 0, 0), c.Corner) << name;
    EXPECT_EQ(AlphaAt(view, 20, 0), c.Edge) << name;
    EXPECT_EQ(AlphaAt(view, 20, 10), c.Middle) << name;
  }
}

// The shadow falls one pixel right and down, as the conversion draws it: by
// the last of the three added columns and rows it has almost faded (with an
// offset of two it would still be at a third).
TEST_F(LivePreviews, WatermarkShadowIsOffsetByOne) {
  Options.UseWatermark = true, Options.ImageFilename = UTF8ToUTF16(Picture("mark.png", 40, 20, false));
  Options.WaterBackground = true, Options.WaterRound = false, Options.WaterShadow = true;
  Options.WaterPosition = 0;
  ShowPage(8);
  TImgView* view = Dialog->ImgView2;
  ASSERT_EQ(view->GetLayerCount(), 2);
  EXPECT_EQ(AlphaAt(view, 39, 10), 255);
  EXPECT_GT(AlphaAt(view, 41, 10), 50);
  EXPECT_LT(AlphaAt(view, 42, 10), 40);
  EXPECT_LT(AlphaAt(view, 40, 10), 200);
  EXPECT_LT(AlphaAt(view, 20, 22), 40);
  EXPECT_LT(AlphaAt(view, 20, 20), 200);
}

// The sample grows with the frames; the reset button brings the border
// defaults back without touching the live options.
TEST_F(LivePreviews, BorderSampleFollowsTheFramesAndResets) {
  Options.UseBorder = true, Options.Frame1 = true, Options.Frame2 = false, Options.Frame3 = false;
  Options.F1W = 10, Options.BorderShadow = false;
  ShowPage(9);
  const int32_t w = Dialog->Img3->GetIEBitmap()->Width();
  Dialog->F1W->SetValue(15);
  EXPECT_EQ(Dialog->Img3->GetIEBitmap()->Width(), w + 10);
  EXPECT_EQ(Dialog->Img3->Width(), w + 10);
  Dialog->Frame3->SetChecked(true);
  Dialog->F3C->SetColor(clRed);
  Pump();
  ClickOn(Dialog->BntReset2);
  Pump();
  EXPECT_EQ(Dialog->F1W->Value(), 10);
  EXPECT_FALSE(Dialog->Frame3->Checked());
  EXPECT_TRUE(Dialog->BorderShadow->Checked());
  EXPECT_EQ(Dialog->F3C->Color(), clWhite);
  EXPECT_EQ(Dialog->InFO->Value(), 30);
  EXPECT_EQ(Options.F1W, 10);
  EXPECT_FALSE(Options.BorderShadow);
}

// The three live previews in skin 9: a shadowed text on a rounded box, a
// keyed watermark, the sample picture in all three frames.
// However wide the frames, the sample is drawn whole inside its own box,
// shown smaller, and never over the page's controls; a picture of the page
// at width 1000 is kept in skin 9 and skin 2.
TEST_F(LivePreviews, TheBorderSampleStaysInItsBoxAtAnyWidth) {
  for (const char* skinNo : {"9", "2"}) {
    SCOPED_TRACE(skinNo);
    auto skin = std::make_unique<TbsSkinData>(nullptr);
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(String(SKINS_BUILD_DIR "/skn/") + skinNo + ".skn");
    ASSERT_TRUE(skin->LoadCompressedStoredSkin(&container));
    Options.UseBorder = Options.Frame1 = Options.Frame2 = Options.InFrame = Options.BorderShadow = true;
    Options.F1W = 1000, Options.F1C = TColor(RGB(230, 200, 60)), Options.F2W = 40, Options.F2C = clBlack;
    auto dialog = std::make_unique<TAdvancedOptionsWindow>(nullptr, Options, skin.get());
    dialog->Show();
    dialog->Pages->SetActivePageIndex(9);
    Pump();
    TImgView* sample = dialog->Img3;
    EXPECT_GT(sample->GetIEBitmap()->Width(), 2000) << "the whole border is drawn";
    EXPECT_LE(sample->Width(), 370);
    EXPECT_LE(sample->Height(), 340);
    EXPECT_GE(sample->Left(), dialog->F1C->Left() + dialog->F1C->Width());
    EXPECT_LE(sample->Top() + sample->Height(), dialog->BntReset2->Top());
    EXPECT_NEAR(sample->Zoom(), 100.0 * sample->Width() / sample->GetIEBitmap()->Width(), 0.5);
    SaveSheet(dialog.get(), String("advancedoptions-border1000-skin") + skinNo);
  }
}

// The layer shows the chosen file's picture or none: a file that is gone or
// is no picture takes the layer away, not leaves the one before.
TEST_F(LivePreviews, OnlyTheChosenWatermarkIsShown) {
  Options.ImageFilename = UTF8ToUTF16(Picture("mark.png", 40, 30, false));
  ShowPage(8);
  ASSERT_EQ(Dialog->ImgView2->GetLayerCount(), 2);
  for (const String& chosen : {TextFile("notes.png"), (Dir / "gone.png").string()}) {
    SCOPED_TRACE(chosen);
    Dialog->ImageFileName->SetText(Picture("mark.png", 40, 30, false));
    Dialog->RefreshWatermarkLayer(true);
    ASSERT_EQ(Dialog->ImgView2->GetLayerCount(), 2);
    Dialog->ImageFileName->SetText(chosen);
    Dialog->RefreshWatermarkLayer(true);
    EXPECT_EQ(Dialog->ImgView2->GetLayerCount(), 1);
    Dialog->RefreshWatermarkLayer(false);
    EXPECT_EQ(Dialog->ImgView2->GetLayerCount(), 1);
  }
}

TEST_F(LivePreviews, PicturesOfTheLivePreviews) {
  auto skin9 = std::make_unique<TbsSkinData>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
  ASSERT_TRUE(skin9->LoadCompressedStoredSkin(&container));
  Options.UseText = true, Options.Text = u"Holiday 2026\r\n($D1)", Options.TextAlign = 1;
  Options.TextFont = u"DejaVu Sans", Options.TextSize = 16, Options.TextColor = clYellow;
  Options.TextBackground = true, Options.TextBackgroundColor = TColor(RGB(40, 60, 140)), Options.TextRound = true;
  Options.TextShadow = true, Options.TextPosition = 6, Options.TextX = -20, Options.TextY = -30, Options.TextTrans = 90;
  Options.UseWatermark = true, Options.ImageFilename = UTF8ToUTF16(Picture("mark.png", 120, 80, false));
  Options.WaterPosition = 3, Options.WaterShadow = true, Options.WaterTrans = 100;
  Options.UseBorder = true, Options.Frame1 = true, Options.Frame2 = true, Options.Frame3 = true;
  Options.F1W = 8, Options.F1C = clWhite, Options.F2W = 2, Options.F2C = clBlack, Options.F3W = 4;
  Options.F3C = TColor(RGB(200, 60, 60)), Options.InFrame = true, Options.BorderShadow = true;
  auto dialog = std::make_unique<TAdvancedOptionsWindow>(nullptr, Options, skin9.get());
  dialog->Show();
  Pump();
  const std::pair<int32_t, const char*> pages[] = {{7, "text"}, {8, "watermark"}, {9, "border"}};
  for (const auto& [page, name] : pages) {
    dialog->Pages->SetActivePageIndex(page);
    Pump();
    SaveSheet(dialog.get(), String("advancedoptions-live-") + name);
  }
}

}  // namespace
