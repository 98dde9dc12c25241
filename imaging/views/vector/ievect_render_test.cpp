// A view holding one object of every kind, drawn directly and layered, with
// a selection's grips and the measure hint, saved as a picture to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "imaging/views/vector/ievect_testing.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/tempdir_testing.h"

namespace {
// Shared helpers that build, fill and photograph vector views for the rendering tests.
class VectRender : public TImgVectTest {
 public:
  // Starts from the view's NextObject so its current defaults apply, then sets kind, corners and
  // pen colour and returns the handle AppendObject gives.
  static hobj Add(TImgVect* V, TIEVectObjectKind Kind, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                  TColor Pen = clBlack) {
    TIEVectObject o = V->NextObject();
    o.Kind = Kind;
    o.X1 = X1, o.Y1 = Y1, o.X2 = X2, o.Y2 = Y2;
    o.PenColor = Pen;
    return V->AppendObject(o);
  }

  // Soft colours that change across the picture, so fills and blends show.
  static void Backdrop(TImgVect* V) {
    TIEBitmap* b = V->GetIEBitmap();
    // 300 by 230 pixels: red rises from 150 to 226 down the picture, green from 190 to 239 across
    // it, and blue stays at 235.
    b->Allocate(300, 230, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < 230; ++y)
      for (int32_t x = 0; x < 300; ++x) *b->PixelRGB(x, y) = TRGB{uint8_t(150 + y / 3), uint8_t(190 + x / 6), 235};
    // 254 dots per inch is 100 pixels per centimetre for the rulers and the measure hint.
    V->SetDpiX(254);
    V->SetDpiY(254);
    V->Update();
  }

  // The form as it shows, as $TMPDIR/pictoval-artifacts/Name.
  std::filesystem::path Shoot(const char* Name) {
    std::unique_ptr<TBitmap> shot = WindowPixels(Form->Handle(), false);
    const std::filesystem::path dir = ArtifactDir();
    const std::filesystem::path file = dir / Name;
    // EXPECT rather than ASSERT lets a failed capture or save be reported while the test goes on;
    // the path is returned either way.
    EXPECT_TRUE(shot && SavePng(*shot, file.string())) << file;
    return file;
  }

  // One object of every kind plus variants: round and image-filled boxes, shadows, opacity, a
  // missing image and an image with alpha. Each ObjectOf pointer is used only until the next Add.
  static void Populate(TImgVect* V) {
    TIEVectObject* o;
    o = V->ObjectOf(Add(V, vokLine, 10, 12, 120, 12, 0x0000C0));
    o->EndShape = 1, o->PenWidth = 2;
    o = V->ObjectOf(Add(V, vokLabelLine, 10, 30, 90, 55, 0x006000));
    o->EndShape = 1;
    o = V->ObjectOf(Add(V, vokBox, 140, 8, 190, 45));
    o->BrushStyle = TBrushStyle::bsSolid, o->BrushColor = 0x40E0FF, o->Opacity = 170;
    o->Shadow = {true, 3.0, 5, 5, 60};
    o = V->ObjectOf(Add(V, vokBox, 200, 8, 250, 45, 0x800000));
    o->NameText = String("Round"), o->BrushStyle = TBrushStyle::bsSolid, o->BrushColor = 0xFFC0C0, o->PenWidth = 2;
    o = V->ObjectOf(Add(V, vokEllipse, 10, 65, 90, 115, 0x800000));
    o->BrushStyle = TBrushStyle::bsSolid, o->BrushColor = 0xFF8040, o->Opacity = 200;
    o->Shadow = {true, 4.0, 6, 6, 70};
    // ZOrder().back() is the ellipse just appended, so its eight grips appear in the picture.
    V->AddToSelection(V->ZOrder().back());
    o = V->ObjectOf(Add(V, vokArc, 100, 60, 150, 110, 0x000080));
    o->PenWidth = 3, o->EndAngle = 4.5;
    o = V->ObjectOf(Add(V, vokEllipse, 160, 60, 210, 110));
    o->ImageFill = true, o->EndShape = 2, o->BrushStyle = TBrushStyle::bsSolid;
    o = V->ObjectOf(Add(V, vokBox, 220, 60, 290, 110));
    o->ImageFill = true, o->BrushColor = 0xFFFF00;
    o = V->ObjectOf(Add(V, vokText, 10, 125, 110, 150, 0x202020));
    o->Text = String("Text \xE9t\xE9"), o->Font->Height = -18;
    o = V->ObjectOf(Add(V, vokMemo, 120, 120, 210, 165, 0x000000));
    o->Text = String("A memo\rtwo lines"), o->Font->Height = -12, o->BrushStyle = TBrushStyle::bsSolid;
    o->BrushColor = 0xF0F0F0, o->BorderColor = 0x404040;
    o = V->ObjectOf(Add(V, vokPolyline, 220, 120, 290, 165, 0x0000FF));
    o->Points = {{0, 10}, {20, 0}, {40, 30}, {60, 5}, {70, 45}}, o->PointsBox = {0, 0, 70, 45}, o->PenWidth = 2;
    o = V->ObjectOf(Add(V, vokRuler, 10, 200, 215, 200));
    o->RulerStyle = 0, o->RulerUnit = TIEUnits::ieuCENTIMETERS;
    o = V->ObjectOf(Add(V, vokRuler, 225, 200, 290, 168, 0x600060));
    o->RulerStyle = 2, o->RulerUnit = TIEUnits::ieuMILLIMETERS;
    o = V->ObjectOf(Add(V, vokAngle, 230, 120, 290, 170, 0x005000));
    // Angle points are absolute bitmap coordinates, not relative to the object's corners.
    o->AnglePoints = {TPoint{240, 210}, TPoint{275, 225}, TPoint{295, 190}};
    o = V->ObjectOf(Add(V, vokBitmap, 100, 170, 130, 195));
    auto swatch = Swatch(220);
    V->SetObjectBitmap(V->ZOrder().back(), swatch.get());
    o->BitmapBorder = true, o->PenColor = 0x008000;
    o = V->ObjectOf(Add(V, vokBitmap, 140, 170, 165, 195));
    // Index -1 leaves the object without a pool image, so it draws as the crossed placeholder box.
    V->SetObjectBitmapIndex(V->ZOrder().back(), -1);
    // Two passes when layered: a shadow under an image that has alpha.
    o = V->ObjectOf(Add(V, vokBitmap, 175, 170, 205, 195));
    auto dot = Swatch(40);
    dot->AlphaChannel()->Fill(255);
    // Fully opaque except the top-left pixel, so the image has a real alpha channel.
    dot->AlphaChannel()->SetPixel8(0, 0, 0);
    V->SetObjectBitmap(V->ZOrder().back(), dot.get());
    o->NameText = String("dot.png"), o->Shadow = {true, 2.0, 4, 4, 50};
    o = V->ObjectOf(Add(V, vokMemo, 20, 150, 95, 170, 0x0000A0));
    o->Text = String("clear memo"), o->Font->Height = -12, o->Opacity = 140;
  }
};
}  // namespace

TEST_F(VectRender, EveryKindDirectAndLayered) {
  Form->SetBounds(0, 0, 620, 240);
  // The two views hold identical objects side by side; only the right one is layered and
  // antialiased.
  TImgVect* views[2] = {MakeVect(300, 230), MakeVect(300, 230)};
  views[1]->SetLeft(310);
  for (TImgVect* v : views) {
    Backdrop(v);
    Populate(v);
  }
  views[1]->SetLayeredDrawing(true);
  views[1]->SetObjAntialias(true);
  ShowForm();
  for (TImgVect* v : views) {
    v->Invalidate();
    UpdateWindow(v->Handle());
    // A length drag from the ruler's start, its hint at the mouse.
    v->VectInteract = TIEVectInteract{TIEVectInteractItem::viDragLength};
    v->SetMUnit(TIEUnits::ieuMILLIMETERS);
    v->MouseDownX = 10, v->MouseDownY = 200;
    v->SetHintOn(true);
    // The hint is drawn as if dragged from the ruler's start at (10, 200) to (160, 200), read in
    // millimetres.
    v->DrawMeasureHint(160, 200);
  }
  const std::filesystem::path file = Shoot("views_vector_every_kind.png");
  std::unique_ptr<TBitmap> shot = WindowPixels(Form->Handle(), false);
  ASSERT_TRUE(shot);
  // Both halves show the same objects, yet differ where layering acts.
  int32_t differing = 0;
  for (int32_t y = 0; y < 230; ++y)
    for (int32_t x = 0; x < 300; ++x) differing += shot->Canvas()->Pixels(x, y) != shot->Canvas()->Pixels(x + 310, y);
  EXPECT_GT(differing, 500);
  // Without pngcheck the file check is skipped locally but fails when CI is set.
  if (!std::filesystem::exists("/usr/bin/pngcheck")) {
    if (std::getenv("CI")) FAIL() << "pngcheck missing";
    GTEST_SKIP() << "pngcheck missing";
  }
  // The path is single-quoted so the shell takes it as one word.
  const String cmd = "/usr/bin/pngcheck -q '" + file.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << file;
}

TEST_F(VectRender, EditingAtTwiceTheSize) {
  Form->SetBounds(0, 0, 320, 240);
  TImgVect* v = MakeVect(300, 230);
  v->SetScrollBars(TScrollStyle::ssNone);
  Backdrop(v);
  // At zoom 200 the editor and the rubber ellipse are drawn at twice the size.
  v->SetZoom(200);
  v->SetViewOrigin(0, 0);
  TIEVectObject* o = v->ObjectOf(Add(v, vokBox, 5, 5, 45, 30, 0x800000));
  o->BrushStyle = TBrushStyle::bsSolid, o->BrushColor = 0xC0FFC0;
  v->AddToSelection(v->ZOrder().back());
  o = v->ObjectOf(Add(v, vokText, 60, 10, 140, 28, 0x000080));
  o->Text = String("edit me"), o->Font->Height = -12;
  ShowForm();
  v->SetFocus();
  v->TextEdit = v->ZOrder().back();
  v->BeginTextEdit();
  Pump();
  ASSERT_TRUE(v->SingleLineEditor()->Visible());
  Shoot("views_vector_editor.png");
  // A rubber ellipse half way through a drag.
  v->VectInteract = TIEVectInteract{TIEVectInteractItem::viNewEllipse};
  const TPoint a = At(v, 40, 100), b = At(v, 200, 200);
  H().MouseDown(a.X, a.Y);
  Pump();
  H().MouseMove(b.X, b.Y);
  Pump();
  Shoot("views_vector_rubber.png");
  H().MouseUp(b.X, b.Y);
  Pump();
  // Two objects were added before the drag, so 3 shows that releasing the mouse created the
  // ellipse.
  EXPECT_EQ(v->ObjectCount(), 3);
}
