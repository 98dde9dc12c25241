/*
 * Checks the image view's layer handling: merging two layers into one bitmap, padding layers to a
 * shared extent when extents are synced, removing layers while keeping a current one, hit tests
 * and grips, grip resizing, and cropped and magnifier layers as painted. A last test cross-checks
 * merged colours against ImageMagick's composite tool. The fixture builds a view whose layer 0 is
 * a 100 x 100 gradient and whose layer 1 is a plain bitmap at a chosen position. Each test drives
 * the view through its calls, then inspects bitmaps, layer fields, notifications or window pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "imaging/views/view/imgview.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/tools_testing.h"

namespace {

class ImgViewLayers : public TImgViewTest {
 public:
  // A 100 x 100 image (red x, green y) and one more layer of W x H in a
  // single colour, placed at (X, Y) by its own position.
  TImgView* TwoLayers(int32_t W, int32_t H, int32_t X, int32_t Y, TRGB Colour) {
    TImgView* view = MakeView(200, 150);
    SetImage(view, 100, 100);
    // Extent sync is off, so the image keeps its 100 x 100 size whatever the layer's size; the
    // sync test below shows the padding this avoids.
    view->SetSyncLayerExtent(false);
    view->AddLayer();
    TIELayer* layer = view->GetLayer(1);
    layer->Bitmap->Allocate(W, H, TIEPixelFormat::ie24RGB);
    // Fill takes the colour packed with red in the low byte, green next and blue above, so the
    // TRGB fields are repacked here.
    layer->Bitmap->Fill(Colour.r | Colour.g << 8 | Colour.b << 16);
    layer->PosX = X, layer->PosY = Y;
    view->Update();
    return view;
  }
  // A bitmap without an alpha channel counts as fully opaque, so callers compare alpha the same
  // way for either kind.
  static uint8_t AlphaAt(TIEBitmap* B, int32_t X, int32_t Y) {
    return B->HasAlphaChannel() ? B->AlphaChannel()->GetPixel8(X, Y) : 255;
  }
};

TEST_F(ImgViewLayers, MergeShiftsNegativePositionsAndFillsTheFourCases) {
  const TRGB blue{200, 10, 20};
  // Layer 1 is 50 x 20 at (-10, 5) and sticks 10 pixels out on the left. The merged bitmap must
  // cover x from -10 to 100, which is 110 wide, while the height stays the image's 100.
  TImgView* view = TwoLayers(50, 20, -10, 5, blue);
  view->SetBackground(TColor(0x00302010));
  std::vector<int32_t> events;
  // Each event is stored as Layer * 10 + Event, so one number tells both which layer and which
  // event.
  view->OnLayerNotify = [&](TObject*, int32_t Layer, TIELayerEvent Event) { events.push_back(Layer * 10 + Event); };
  // With the last argument true the upper layer goes away, leaving one layer; the gray case below
  // passes false and keeps two.
  view->MergeLayers(0, 1, true);
  ASSERT_EQ(view->GetLayerCount(), 1);
  EXPECT_EQ(view->CurrentLayer, 0);
  EXPECT_EQ(events, std::vector<int32_t>{0}) << "the merged layer became current";
  TIELayer* merged = view->GetLayer(0);
  TIEBitmap* b = merged->Bitmap;
  EXPECT_EQ(view->GetIEBitmap(), b);
  EXPECT_EQ(b->Width(), 110);
  EXPECT_EQ(b->Height(), 100);
  EXPECT_EQ(b->PixelFormat(), TIEPixelFormat::ie24RGB);
  // The merge shifts everything by the 10 pixels, so the merged layer sits at 0 and the image's
  // pixels now start at x = 10; Width 0 means no display size is set.
  EXPECT_EQ(merged->PosX, 0);
  EXPECT_EQ(merged->Width, 0);
  EXPECT_TRUE(merged->Locked) << "from the lower layer";
  EXPECT_FALSE(merged->Framed);
  struct TCase {
    const char* Name;
    int32_t X, Y;
    TRGB Colour;
    uint8_t Alpha;
  };
  // These are points in the merged bitmap. Areas neither layer covers take the background colour
  // with alpha 0. The image, shifted right by 10, shows its gradient: at (60, 30) it is image
  // pixel (50, 30). Where both overlap, the opaque upper layer wins. The TRGB literals list blue
  // first.
  const TCase cases[] = {
      {"outside both", 0, 0, TRGB{0x30, 0x20, 0x10}, 0},
      {"lower only", 60, 30, TRGB{0, 30, 50}, 255},
      {"upper only", 5, 10, blue, 255},
      {"both", 20, 10, blue, 255},
      {"image moved right", 10, 0, TRGB{0, 0, 0}, 255},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRGB p = *b->PixelRGB(c.X, c.Y);
    EXPECT_EQ((std::vector<int>{p.r, p.g, p.b}), (std::vector<int>{c.Colour.r, c.Colour.g, c.Colour.b}));
    EXPECT_EQ(AlphaAt(b, c.X, c.Y), c.Alpha);
  }
}

TEST_F(ImgViewLayers, MergeWeighsTransparencyAndConvertsOtherFormats) {
  // Transparency 128 over the opaque image: half way, and opaque.
  TImgView* view = TwoLayers(100, 100, 0, 0, TRGB{200, 100, 0});
  view->GetLayer(1)->Transparency = 128;
  // The indices are given high first; the expected numbers below still treat layer 1 as the upper
  // layer, merged over the image.
  view->MergeLayers(1, 0, true);
  TIEBitmap* b = view->GetIEBitmap();
  const TRGB p = *b->PixelRGB(40, 60);  // image pixel (0, 60, 40)
  // j is the upper layer's weight, 128 / 255 ≈ 0.502, at image pixel red 40, green 60, blue 0
  // under layer blue 200, green 100, red 0. Blue is 200 j ≈ 100.4 → 100, green is 100 j + 60 (1 -
  // j) ≈ 80.1 → 80, and red is 40 (1 - j) ≈ 19.9 → 20.
  const double j = 128.0 / 255;
  EXPECT_EQ(p.b, Round(200 * j));
  EXPECT_EQ(p.g, Round(100 * j + 60 * (1 - j)));
  EXPECT_EQ(p.r, Round(40 * (1 - j)));
  EXPECT_FALSE(b->HasAlphaChannel()) << "a fully opaque result drops its alpha channel";

  // An 8-bit gray layer is read as its gray level.
  TImgView* gray = TwoLayers(10, 10, 5, 5, TRGB{});
  gray->GetLayer(1)->Bitmap->Allocate(10, 10, TIEPixelFormat::ie8g);
  gray->GetLayer(1)->Bitmap->Fill(77);
  const TIEPixelFormat grayFormat = gray->GetLayer(1)->Bitmap->PixelFormat();
  gray->MergeLayers(0, 1, false);
  ASSERT_EQ(gray->GetLayerCount(), 2) << "the upper layer stays";
  // (7, 7) lies inside the gray layer, which covers 5 to 14 on both axes.
  const TRGB g = *gray->GetLayer(0)->Bitmap->PixelRGB(7, 7);
  EXPECT_EQ((std::vector<int>{g.r, g.g, g.b}), (std::vector<int>{77, 77, 77}));
  EXPECT_EQ(gray->GetLayer(1)->Bitmap->PixelFormat(), grayFormat) << "the layer itself is not converted";

  // A display size is resampled for the merge only: the layer keeps its
  // bitmap, the colours under its transparent pixels too.
  TImgView* sized = TwoLayers(10, 10, 0, 0, TRGB{1, 2, 3});
  // Width 30 stretches the 10 x 10 layer to 30 columns for display, so the merged pixel at x = 25
  // is covered by it.
  sized->GetLayer(1)->Width = 30;
  // One transparent pixel checks that the merge leaves the layer's colour data under it as it was.
  sized->GetLayer(1)->Bitmap->AlphaChannel()->SetPixel8(2, 2, 0);
  const TRGB colour = *sized->GetLayer(1)->Bitmap->PixelRGB(2, 2);
  sized->MergeLayers(0, 1, false);
  EXPECT_EQ(sized->GetLayer(1)->Bitmap->Width(), 10);
  EXPECT_EQ(sized->GetLayer(0)->Bitmap->PixelRGB(25, 5)->b, 1);
  const TRGB under = *sized->GetLayer(1)->Bitmap->PixelRGB(2, 2);
  EXPECT_EQ((std::vector<int>{under.r, under.g, under.b}), (std::vector<int>{colour.r, colour.g, colour.b}));

  // The same layer twice, or a layer that is not there: nothing.
  TIEBitmap* before = view->GetIEBitmap();
  view->AddLayer();
  TIEBitmap* top = view->GetIEBitmap();
  // Same index twice, index 2 past the two layers, and -1: each must leave the count, the bitmaps
  // and the current layer as they were.
  for (auto [a, c] : {std::pair{1, 1}, std::pair{0, 2}, std::pair{-1, 0}}) {
    view->MergeLayers(a, c, true);
    EXPECT_EQ(view->GetLayerCount(), 2);
    EXPECT_EQ(view->GetLayer(0)->Bitmap, before);
    EXPECT_EQ(view->GetIEBitmap(), top);
  }
}

TEST_F(ImgViewLayers, SyncExtentPadsWithTransparentBackground) {
  TImgView* view = MakeView(200, 150);
  SetImage(view, 100, 100);
  view->SetBackground(TColor(0x00405060));
  view->AddLayer();
  // Extent sync is on here. A 200 x 50 layer makes both layers 200 x 100, the widest width and
  // tallest height of the two.
  view->GetIEBitmap()->Allocate(200, 50, TIEPixelFormat::ie24RGB);
  view->Update();
  TIEBitmap* image = view->GetLayer(0)->Bitmap;
  EXPECT_EQ(image->Width(), 200);
  EXPECT_EQ(image->Height(), 100);
  EXPECT_EQ(view->GetIEBitmap()->Height(), 100);
  EXPECT_EQ(view->ExtentWidth, 200);
  // (150, 20) is padding to the right of the original image: background colour, fully transparent.
  const TRGB pad = *image->PixelRGB(150, 20);
  EXPECT_EQ((std::vector<int>{pad.r, pad.g, pad.b}), (std::vector<int>{0x60, 0x50, 0x40}));
  EXPECT_EQ(AlphaAt(image, 150, 20), 0);
  EXPECT_EQ(AlphaAt(image, 50, 50), 255) << "the image itself stays opaque";
  // The layer is padded too, below its 50 rows, with alpha 0.
  EXPECT_EQ(AlphaAt(view->GetIEBitmap(), 100, 70), 0);
}

TEST_F(ImgViewLayers, RemoveLayerKeepsACurrentLayer) {
  struct TCase {
    const char* Name;
    int32_t Layers, Current, Remove;
    int32_t Count, NewCurrent;
    int32_t Survivor;  // original index of the new current layer
    bool Notified;
  };
  // Cases give the layers, the current index and the removed index, then the expected count,
  // current index, original index of the new current layer and whether OnLayerNotify fired. The
  // only layer is never removed. Removing a layer below the current one, or the current one
  // itself, moves the current index and notifies once. Removing one above it, or outside the list,
  // leaves the current layer alone without notifying.
  const TCase cases[] = {
      {"the only layer", 1, 0, 0, 1, 0, 0, false},        {"layer 0 of two", 2, 0, 0, 1, 0, 1, true},
      {"below the current one", 3, 2, 0, 2, 1, 2, true},  {"the current, last one", 3, 2, 2, 2, 1, 1, true},
      {"above the current one", 3, 0, 2, 2, 0, 0, false}, {"outside the list", 2, 1, 5, 2, 1, 1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImgView* view = MakeView(50, 50);
    SetImage(view, 20, 20);
    // Bitmaps are kept in creation order, so the new current layer is identified by pointer
    // against its original index.
    std::vector<TIEBitmap*> bitmaps{view->GetLayer(0)->Bitmap};
    for (int32_t i = 1; i < c.Layers; ++i) {
      view->AddLayer();
      bitmaps.push_back(view->GetIEBitmap());
    }
    view->SetCurrentLayer(c.Current);
    std::vector<int32_t> events;
    view->OnLayerNotify = [&](TObject*, int32_t Layer, TIELayerEvent Event) { events.push_back(Layer * 10 + Event); };
    view->RemoveLayer(c.Remove);
    EXPECT_EQ(view->GetLayerCount(), c.Count);
    EXPECT_EQ(view->CurrentLayer, c.NewCurrent);
    EXPECT_EQ(view->GetIEBitmap(), bitmaps[static_cast<size_t>(c.Survivor)]);
    EXPECT_EQ(events.size(), c.Notified ? 1u : 0u);
    if (c.Notified && !events.empty()) {
      // The notification names the new current layer with event 0.
      EXPECT_EQ(events[0], c.NewCurrent * 10);
    }
  }
}

TEST_F(ImgViewLayers, HitTestsFollowAlphaAndGrips) {
  TImgView* view = TwoLayers(20, 20, 10, 10, TRGB{0, 0, 255});
  TIEBitmap* layer = view->GetIEBitmap();
  // The left half of the layer is transparent and the right half opaque.
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) layer->SetAlpha(x, y, x < 10 ? 0 : 255);
  ShowForm();
  const TIELayer* l1 = view->GetLayer(1);
  // Box coordinates are client pixels; the asserts require one client pixel per bitmap pixel, so
  // the layer's box starts 10 past the offsets.
  const int32_t ox = view->OffsetX, oy = view->OffsetY;
  ASSERT_EQ(l1->BoxLeft, ox + 10);
  ASSERT_EQ(l1->BoxRight, ox + 30);
  EXPECT_EQ(view->LayerAt(ox + 25, oy + 15), 1) << "opaque part";
  EXPECT_EQ(view->LayerAt(ox + 12, oy + 15), 0) << "through the transparent part";
  EXPECT_EQ(view->LayerAt(ox + 150, oy + 15), -1);
  // With transparent layers selectable, the same point hits layer 1.
  view->SetSelectionOptions(view->SelectionOptions +
                            TIESelectionOptions{TIESelectionOptionsItem::iesoSelectTranspLayers});
  EXPECT_EQ(view->LayerAt(ox + 12, oy + 15), 1);

  const int32_t l = ox + 10, t = oy + 10, r = ox + 30, b = oy + 30;
  // Grips are numbered 1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left, 5 left, 6 right, 7
  // top and 8 bottom, with the side grips at the side middles. A point 4 pixels off a grip still
  // hits it; 5 pixels off, or inside the box, hits none (0).
  const std::pair<TPoint, int32_t> grips[] = {
      {{l, t}, 1},      {{r + 4, t - 4}, 2}, {{r, b}, 3},          {{l, b}, 4},     {{l - 4, t + 10}, 5},
      {{r, t + 10}, 6}, {{l + 10, t}, 7},    {{l + 10, b + 4}, 8}, {{r + 5, b}, 0}, {{l + 5, t + 5}, 0},
  };
  for (const auto& [p, g] : grips) EXPECT_EQ(view->LayerGripAt(p.X, p.Y), g) << p.X - ox << "," << p.Y - oy;
}

TEST_F(ImgViewLayers, GripResizeKeepsSidesAtLeastOne) {
  // Each case gives the grip held, the point dragged to and the previous raw mouse point, then the
  // expected display size and position. Grip 3 to (40, 35) moves the bottom-right corner from (30,
  // 30), giving 30 x 25. Grip 1 to (5, 8) moves the top-left corner, giving 25 x 22 at (5, 8).
  // Dragging a corner past the opposite one, such as grip 3 to (0, 0), clamps the size to 1 x 1
  // and keeps the position.
  struct TCase {
    uint8_t Grip;
    TPoint To, PrevRaw;
    int32_t W, H, X, Y;
  };
  // The layer: 20 x 20 at (10, 10); client points at zoom 100.
  const TCase cases[] = {
      {3, {40, 35}, {30, 30}, 30, 25, 10, 10}, {3, {0, 0}, {30, 30}, 1, 1, 10, 10},
      {1, {5, 8}, {10, 10}, 25, 22, 5, 8},     {1, {50, 50}, {10, 10}, 1, 1, 10, 10},
      {2, {45, 4}, {30, 10}, 35, 26, 10, 4},   {4, {2, 33}, {10, 30}, 28, 23, 2, 10},
      {5, {4, 20}, {10, 20}, 26, 20, 4, 10},   {6, {15, 20}, {30, 20}, 5, 20, 10, 10},
      {6, {3, 20}, {30, 20}, 1, 20, 10, 10},   {7, {20, 2}, {20, 10}, 20, 28, 10, 2},
      {8, {20, 40}, {20, 30}, 20, 30, 10, 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "grip " << int(c.Grip) << " to " << c.To.X << "," << c.To.Y);
    TImgView* view = TwoLayers(20, 20, 10, 10, TRGB{});
    // Without centring, client points equal bitmap points and the layer box spans 10 to 30 on both
    // axes.
    view->SetCenter(false);
    ShowForm();
    TIELayer* layer = view->CurrentLayerObject();
    view->LayerGrip = c.Grip;
    // This is the same state LayerButtonDown records on a press at a grip: the grip, the box at
    // that moment and the press point.
    view->LayerRectAtGrip = TRect{layer->BoxLeft, layer->BoxTop, layer->BoxRight, layer->BoxBottom};
    view->PrevRawX = c.PrevRaw.X, view->PrevRawY = c.PrevRaw.Y;
    view->ResizeLayerByGrip(c.To.X, c.To.Y, false);
    EXPECT_EQ(layer->DisplayWidth(), c.W);
    EXPECT_EQ(layer->DisplayHeight(), c.H);
    EXPECT_EQ(layer->PosX, c.X);
    EXPECT_EQ(layer->PosY, c.Y);
    view->LayerGrip = 0;
  }
}

TEST_F(ImgViewLayers, PositionedLayersPaintCroppedAndRoundLensesAreTransparentAtTheCorners) {
  // A 40 x 40 layer at (30, 30), centred on image point (50, 50), becomes a round magnifier of
  // factor 2 that reads the image itself.
  TImgView* view = TwoLayers(40, 40, 30, 30, TRGB{});
  view->SetCenter(false);
  TIELayer* lens = view->GetLayer(1);
  lens->Magnifier = true;
  lens->MagnifierShape = 1;
  lens->MagnifierSource = 0;
  lens->MagnifyFactor = 2;
  view->AddLayer();
  TIELayer* edge = view->GetLayer(2);
  edge->Bitmap->Allocate(30, 10, TIEPixelFormat::ie24RGB);
  edge->Bitmap->Fill(0xFF);  // red
  // A red layer 30 wide at x = 85 runs 15 pixels past the image's right edge at 100; Cropped cuts
  // its painting there.
  edge->PosX = 85, edge->PosY = 0;
  edge->Cropped = true;
  view->SetEnableAlphaChannel(true);
  ShowForm();
  TIEBitmap* b = lens->Bitmap;
  // Painting the view fills the lens bitmap and gives it an alpha channel. Alpha is zero at the
  // corners outside the circle and opaque at the centre and at the middle of each edge.
  ASSERT_TRUE(b->HasAlphaChannel());
  EXPECT_EQ(b->AlphaChannel()->GetPixel8(0, 0), 0);
  EXPECT_EQ(b->AlphaChannel()->GetPixel8(39, 39), 0);
  EXPECT_EQ(b->AlphaChannel()->GetPixel8(20, 20), 255);
  EXPECT_EQ(b->AlphaChannel()->GetPixel8(20, 1), 255) << "the lens reaches the edges' middles";
  // The lens shows the 20 x 20 image area round its centre (50, 50) twice as large.
  const TRGB centre = *b->PixelRGB(20, 20);
  EXPECT_EQ(centre.r, 50);
  EXPECT_EQ(centre.g, 50);
  // Lens pixel 2 is 18 pixels left of its centre, which is half that in the image: 50 - 9 = 41 on
  // the red-x gradient.
  EXPECT_EQ(b->PixelRGB(2, 20)->r, 41);

  HWND wnd = view->Handle();
  EXPECT_EQ(PixelOf(wnd, 50, 50), TColor(RGB(50, 50, 0))) << "the lens centre on the window";
  // (31, 31) is inside the lens box but outside its circle.
  EXPECT_EQ(PixelOf(wnd, 31, 31), TColor(RGB(31, 31, 0))) << "outside the round lens the image shows";
  EXPECT_EQ(PixelOf(wnd, 95, 5), TColor(RGB(255, 0, 0)));
  EXPECT_NE(PixelOf(wnd, 105, 5), TColor(RGB(255, 0, 0))) << "cut at the image's right edge";
  EXPECT_EQ(edge->BoxRight, 115) << "the box keeps the whole layer";

  // From what is painted below, the same area gives the same lens.
  lens->MagnifierSource = 1;
  // The lens is cleared so the checks below see only what the rebuilt lens writes.
  b->Fill(0);
  view->Update();
  view->TIEViewControl::Update();
  EXPECT_EQ(b->PixelRGB(20, 20)->r, 50);
  EXPECT_EQ(b->PixelRGB(2, 20)->r, 41);
  EXPECT_EQ(PixelOf(wnd, 50, 50), TColor(RGB(50, 50, 0)));
}

// Opaque 24-bit layers merged with Transparency as the image tool dissolves.
TEST_F(ImgViewLayers, MergeMatchesTheImageToolsDissolve) {
  // Needs ImageMagick's composite tool.
  REQUIRE_TOOL("composite", "imagemagick");
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "imgview_layers_xcheck";
  std::filesystem::create_directories(dir);
  const int32_t w = 32, h = 24;
  // Different k values give the two layers different but repeatable colours.
  const auto pattern = [](int32_t x, int32_t y, int32_t k) {
    return TRGB{uint8_t((x * 7 + k) % 256), uint8_t((y * 11 + k * 3) % 256), uint8_t((x * y + k) % 256)};
  };
  const auto savePng = [&](TIEBitmap* B, const std::filesystem::path& File) {
    TBitmap out;
    out.SetPixelFormat(TPixelFormat::pf24bit);
    out.SetSize(B->Width(), B->Height());
    // Rows are copied at three bytes per pixel, so both files keep the bitmaps' 24-bit byte order.
    for (int32_t y = 0; y < B->Height(); ++y) std::memcpy(out.ScanLine(y), B->ScanLine(y), size_t(B->Width()) * 3);
    ASSERT_TRUE(SavePng(out, File.string()));
  };
  for (int32_t transparency : {128, 255}) {
    SCOPED_TRACE(transparency);
    TImgView* view = MakeView(60, 60);
    view->GetIEBitmap()->Allocate(w, h, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) *view->GetIEBitmap()->PixelRGB(x, y) = pattern(x, y, 0);
    view->Update();
    view->AddLayer();
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) *view->GetIEBitmap()->PixelRGB(x, y) = pattern(x, y, 90);
    view->GetLayer(1)->Transparency = transparency;
    savePng(view->GetLayer(0)->Bitmap, dir / "lower.png");
    savePng(view->GetLayer(1)->Bitmap, dir / "upper.png");
    const std::string out = (dir / "out.ppm").string();
    // The old result is removed first, so a file left by the previous pass can't stand in for this
    // one.
    std::filesystem::remove(out);
    // The tool's dissolve takes a percentage: 128 / 255 is 50.196 %, and 255 is a full replace.
    const std::string amount = transparency == 128 ? "50.196" : "100";
    ASSERT_EQ(RunToolCaptured({"composite", "-dissolve", amount, (dir / "upper.png").string(),
                               (dir / "lower.png").string(), "-depth", "8", out})
                  .ExitStatus,
              0);
    view->MergeLayers(0, 1, true);
    std::ifstream in(out, std::ios::binary);
    std::string magic;
    int32_t pw = 0, ph = 0, maxval = 0;
    in >> magic >> pw >> ph >> maxval;
    // Skips the single whitespace byte after the maximum value, where the binary pixel data begin.
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(pw, w);
    ASSERT_EQ(ph, h);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    ASSERT_TRUE(in);
    int32_t worst = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const TRGB m = *view->GetIEBitmap()->PixelRGB(x, y);
        const uint8_t* t = &rgb[(size_t(y) * w + x) * 3];
        worst = std::max({worst, std::abs(m.r - t[0]), std::abs(m.g - t[1]), std::abs(m.b - t[2])});
      }
    // Full opacity must match exactly; at 128, rounding may differ by one level.
    EXPECT_LE(worst, transparency == 255 ? 0 : 1);
  }
}

}  // namespace
