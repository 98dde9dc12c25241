#include <gtest/gtest.h>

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

TEST_F(LivePreviews, TextLayerSitsAtItsAnchorPlusTheOffsets) {
  ShowPage(7);
  Dialog->TextX->SetValue(7);
  Dialog->TextY->SetValue(-5);
  const int32_t vw = Dialog->ImgView1->Width(), vh = Dialog->ImgView1->Height();
  for (const bool shadow : {false, true}) {
    Dialog->ChkTextShadow->SetChecked(shadow);
    const int32_t d = shadow ? 3 : 0;
    const int32_t w = Dialog->TextBitmap().Width() + d, h = Dialog->TextBitmap().Height() + d;
    const struct {
      int32_t X, Y;
    } anchors[] = {{0, 0},
                   {vw / 2 - w / 2, 0},
                   {vw - w, 0},
                   {vw / 2 - w / 2, vh / 2 - h / 2},
                   {0, vh - h},
                   {vw / 2 - w / 2, vh - h},
                   {vw - w, vh - h}};
    for (int32_t i = 0; i < 7; ++i) {
      // Choosing a position clears the offsets; they are typed again.
      Dialog->TextPositionList->SetItemIndex(i);
      EXPECT_EQ(Dialog->TextX->Value(), 0);
      Dialog->TextX->SetValue(7);
      Dialog->TextY->SetValue(-5);
      ASSERT_EQ(Dialog->ImgView1->GetLayerCount(), 2);
      EXPECT_EQ(TextLayer()->Bitmap->Width(), w) << "shadow " << shadow;
      EXPECT_EQ(TextLayer()->Bitmap->Height(), h);
      EXPECT_EQ(TextLayer()->PosX, anchors[i].X + 7) << "position " << i << " shadow " << shadow;
      EXPECT_EQ(TextLayer()->PosY, anchors[i].Y - 5) << "position " << i << " shadow " << shadow;
    }
  }
}

// The three live previews in skin 9: a shadowed text on a rounded box, a
// keyed watermark, the sample picture in all three frames.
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
namespace {
TEST_F(LivePreviews, Debug) {
  Options.UseText = true, Options.Text = u"Holiday", Options.TextShadow = true, Options.TextBackground = true;
  Options.TextPosition = 6, Options.TextTrans = 90;
  ShowPage(7);
  TImgView* v = Dialog->ImgView1;
  printf("lines %d text [%s] bmp %d x %d\n", Dialog->MemoText->Lines()->Count(), Dialog->MemoText->Text().c_str(), Dialog->TextBitmap().Width(), Dialog->TextBitmap().Height());
  Dialog->RefreshTextLayer(true);
  printf("bmp %d x %d\n", Dialog->TextBitmap().Width(), Dialog->TextBitmap().Height());
  printf("view %d x %d client %d x %d bmp %d x %d zoom %f off %d %d layers %d\n", v->Width(), v->Height(), v->ClientWidth(), v->ClientHeight(), v->GetIEBitmap()->Width(), v->GetIEBitmap()->Height(), v->Zoom(), v->OffsetX, v->OffsetY, v->GetLayerCount());
  for (int i = 0; i < v->GetLayerCount(); ++i) { auto* l = v->GetLayer(i); printf("layer %d pos %d %d size %d %d vis %d tr %d loc %d\n", i, l->PosX, l->PosY, l->Bitmap->Width(), l->Bitmap->Height(), l->Visible, l->Transparency, int(l->Bitmap->Location())); }
}
}
