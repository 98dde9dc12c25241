// The live previews of the text, watermark and border pages: the text and
// the watermark as layer 1 of their views, placed as the conversion places
// them on a picture of the view's size and dragged back into the offsets;
// the border drawn around a sample picture of our own.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "app/batch/pipeline.h"
#include "app/options/advancedoptions.h"
#include "app/options/advancedoptions_make.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/containers/iegeom.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/iedefs.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/gdi.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/stdctrls.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/slider.h"

using namespace advopt;

namespace {

// The text bitmap where no background box is drawn.
constexpr TColor kTextKey = RGB(11, 13, 17);
// The layer around a background box.
constexpr TColor kLayerKey = RGB(1, 11, 111);
constexpr TColor kBackdrop = RGB(185, 185, 255);

int32_t ShadowMargin(const TbsSkinCheckRadioBox* Shadow) { return Shadow->Checked() ? 3 : 0; }

int32_t RoundOf(const TbsSkinSpinEdit* Edit) { return int32_t(Round(Edit->Value())); }

// The layer's opacity for a percentage (255 is opaque).
int32_t Transparency(double Percent) { return int32_t(std::clamp<int64_t>(Round(Percent * 255 / 100), 0, 255)); }

// Picture drawn at (0, 0) on Layer, only inside the W x H box, rounded by
// 5 x 5 pixels when Round.
void DrawClipped(TIEBitmap* Layer, TBitmap* Picture, int32_t W, int32_t H, bool Round) {
  TCanvas* canvas = Layer->Canvas();
  HRGN clip = Round ? CreateRoundRectRgn(0, 0, W, H, 5, 5) : CreateRectRgn(0, 0, W, H);
  auto release = ScopeExit([&] {
    SelectClipRgn(canvas->Handle(), nullptr);
    DeleteObject(clip);
  });
  SelectClipRgn(canvas->Handle(), clip);
  canvas->Draw(0, 0, Picture);
}

// The key colour made fully transparent, then the shadow.
void FinishLayer(TIEBitmap* Layer, TColor Key, bool Shadow, bool Keyed) {
  TImgProc proc(nullptr);
  proc.SetAutoUndo(false);
  proc.SetAttachedBitmap(Layer);
  const TRGB k = ColorToTRGB(Key);
  if (Keyed) proc.SetTransparentColors(k, k, 0);
  // Offset (1, 1) as the conversion draws it, so the preview shows the result.
  if (Shadow) proc.AddSoftShadow(1, 1, 1, false, clBlack, 100, false);
}

// A landscape: sky, sun, hills and a lake, for the border sample.
void PaintSample(TIEBitmap* B) {
  constexpr int32_t w = 200, h = 140;
  B->Allocate(w, h, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t hill = 80 + int32_t(12 * std::sin(x / 23.0)) + x / 10;
      const int32_t sun = (x - 150) * (x - 150) + (y - 35) * (y - 35);
      TRGB c{uint8_t(255 - y / 2), uint8_t(190 - y / 3), uint8_t(110 + y / 3)};
      if (sun < 14 * 14) c = TRGB{90, 220, 255};
      if (y > hill) c = TRGB{uint8_t(40 + y / 8), uint8_t(130 - (y - hill)), uint8_t(60 + x / 8)};
      if (y > 118) c = TRGB{uint8_t(170 - (y - 118) * 2), uint8_t(120 + (x % 17 == 0 ? 30 : 0)), 50};
      *B->PixelRGB(x, y) = c;
    }
}

}  // namespace

// ---- Set-up --------------------------------------------------------------------------------------

void TAdvancedOptionsWindow::BindLayers() {
  BntPreview->OnClick = [this](TObject* S) { BntPreviewClick(S); };
  LoadFromFile->OnClick = [this](TObject* S) { LoadFromFileClick(S); };
  SaveToFile->OnClick = [this](TObject* S) { SaveToFileClick(S); };
  ResetAll->OnClick = [this](TObject* S) { ResetAllClick(S); };
  SetUpLayerView(ImgView1);
  SetUpLayerView(ImgView2);
  ImgViewTemp = new TImgView(this);
  ImgViewTemp->SetVisible(false);
  ImgViewTemp->SetEnableAlphaChannel(true);
  SampleJPEGImage2 = std::make_unique<TIEBitmap>();
  PaintSample(SampleJPEGImage2.get());
  Img3->SetScrollBars(TScrollStyle::ssNone);
  Img3->SetEnabled(false);
  Img3->SetBackground(clAppWorkSpace);
  auto text = [this](TObject*) { RefreshTextLayer(true); };
  MemoText->OnChange = text;
  for (TbsSkinCheckRadioBox* b : {ChkTextShadow, ChkTextRound}) b->OnClick = text;
  for (TbsSkinSpinEdit* e : {TextX, TextY}) e->OnChange = [this](TObject* S) { TextXChange(S); };
  TextPositionList->OnChange = [this](TObject* S) { TextPositionListClick(S); };
  ImgView1->OnLayerNotify = [this](TObject* S, int32_t L, int32_t E) { ImgView1LayerNotify(S, L, E); };
  ImgView1->OnKeyDown = [this](TObject* S, uint16_t& K, TShiftState Sh) { ImgView1KeyDown(S, K, Sh); };
  ImgView1->OnMouseMove = [this](TObject* S, TShiftState Sh, int32_t X, int32_t Y) { ImgView1MouseMove(S, Sh, X, Y); };
  auto water = [this](TObject* S) { WaterXChange(S); };
  for (TbsSkinSpinEdit* e : {WaterX, WaterY}) e->OnChange = water;
  for (TbsSkinCheckRadioBox* b : {ChkWaterShadow, ChkWaterRound}) b->OnClick = water;
  WaterPositionList->OnChange = [this](TObject* S) { WaterPositionListClick(S); };
  ImgView2->OnLayerNotify = [this](TObject* S, int32_t L, int32_t E) { ImgView2LayerNotify(S, L, E); };
  ImgView2->OnKeyDown = [this](TObject* S, uint16_t& K, TShiftState Sh) { ImgView2KeyDown(S, K, Sh); };
  ImgView2->OnMouseMove = [this](TObject* S, TShiftState Sh, int32_t X, int32_t Y) { ImgView2MouseMove(S, Sh, X, Y); };
  for (TbsSkinSlider* s : {TextTransparentSlide, WaterTransparentSlide}) {
    s->OnMouseEnter = [s](TObject*) { SafeFocus(s); };
    s->OnMouseWheelDown = [s](TObject*, TShiftState, TPoint, bool& Handled) {
      s->SetValue(s->Value() + 10);
      Handled = true;
    };
    s->OnMouseWheelUp = [s](TObject*, TShiftState, TPoint, bool& Handled) {
      s->SetValue(s->Value() - 10);
      Handled = true;
    };
  }
  for (TbsSkinSpinEdit* e : {RadiusEdit, DepthEdit, F1W, F2W, F3W, InFD, InFW, InFO})
    e->OnChange = [this](TObject* S) { F1WChange(S); };
  BntReset2->OnClick = [this](TObject* S) { BntReset2Click(S); };
}

// Layer 0 is an invisible picture of the view's size: the gradient shows
// through and positions are pixels of the view; a press on layer 1 drags it.
void TAdvancedOptionsWindow::SetUpLayerView(TImgView* View) {
  View->SetBorderStyle(TBorderStyle::bsNone);
  View->SetBackground(kBackdrop);
  View->SetBackgroundStyle(TIEBackgroundStyle::iebsGradient);
  View->SetEnableAlphaChannel(true);
  View->SetSelectionOptions(
      TIESelectionOptions{TIESelectionOptionsItem::iesoMoveable, TIESelectionOptionsItem::iesoSelectTranspLayers});
  View->WheelParams.Action = TIEMouseWheelAction::iemwNone;
  View->SetSyncLayerExtent(false);
  View->SetMouseInteract(TIEMouseInteract{TIEMouseInteractItems::miMoveLayers});
  View->GetIEBitmap()->Allocate(std::max(View->Width(), 1), std::max(View->Height(), 1), TIEPixelFormat::ie24RGB);
  View->GetLayer(0)->Transparency = 0;
  auto handled = [](TObject*, TShiftState, TPoint, bool& Handled) { Handled = true; };
  View->OnMouseWheelDown = handled;
  View->OnMouseWheelUp = handled;
  View->Update();
}

TIEBitmap* TAdvancedOptionsWindow::NewLayer(TImgView* View, int32_t W, int32_t H, TColor Key) {
  if (View->GetLayerCount() > 1) View->RemoveLayer(1);
  TIEBitmap* layer = View->GetLayer(View->AddLayer())->Bitmap;
  layer->Allocate(W, H, TIEPixelFormat::ie24RGB);
  TCanvas* canvas = layer->Canvas();
  canvas->Brush()->SetColor(Key);
  canvas->FillRect(TRect{0, 0, W, H});
  return layer;
}

void TAdvancedOptionsWindow::PlaceLayer(TImgView* View, const TPoint& At, double Opacity) {
  TIELayer* layer = View->GetLayer(1);
  layer->Transparency = Transparency(Opacity);
  layer->PosX = At.X;
  layer->PosY = At.Y;
  View->SetCurrentLayer(0);
  View->Update();
}

// ---- Text ----------------------------------------------------------------------------------------

void TAdvancedOptionsWindow::RenderTextBitmap() {
  TBitmap* b = FTextBitmap.get();
  // The memo's text, not its window's lines: the window may not exist yet.
  TStringList memo;
  memo.SetText(MemoText->Text());
  std::vector<String> lines;
  for (int32_t i = 0; i < memo.Count(); ++i) lines.push_back(" " + memo.Strings(i) + " ");
  b->Canvas()->Font()->Assign(MemoText1->Font());
  int32_t w = 0, h = 2;
  for (const String& line : lines) {
    w = std::max(w, b->Canvas()->TextWidth(line));
    h += b->Canvas()->TextHeight(line) + 3;
  }
  b->SetPixelFormat(TPixelFormat::pf24bit);
  b->SetSize(w, h);
  TCanvas* canvas = b->Canvas();
  canvas->Font()->Assign(MemoText1->Font());
  canvas->Font()->SetColor(TextColor->Color());
  canvas->Brush()->SetColor(ChkTextUseBackGround->Checked() ? TextBackground->Color() : kTextKey);
  canvas->FillRect(TRect{0, 0, w, h});
  const TCanvasFontQuality quality = SelectCanvasFontQuality(canvas, true);
  int32_t y = 0;
  for (const String& line : lines) {
    const int32_t free = w - canvas->TextWidth(line);
    const TAlignment align = MemoText->Alignment();
    canvas->TextOut(align == TAlignment::taCenter         ? free / 2
                    : align == TAlignment::taRightJustify ? free
                                                          : 0,
                    y + 2, line);
    y += canvas->TextHeight(line) + 3;
  }
  ShowFontName();
}

void TAdvancedOptionsWindow::RefreshTextLayer(bool Render) {
  if (!FReady) return;
  Guarded([&] {
    if (Render) RenderTextBitmap();
    const int32_t w = FTextBitmap->Width(), h = FTextBitmap->Height(), d = ShadowMargin(ChkTextShadow);
    const bool box = ChkTextUseBackGround->Checked();
    const TColor key = box ? kLayerKey : w > 0 && h > 0 ? FTextBitmap->Canvas()->Pixels(0, 0) : kTextKey;
    TIEBitmap* layer = NewLayer(ImgView1, w + d, h + d, key);
    if (w > 0) DrawClipped(layer, FTextBitmap.get(), w, h, ChkTextRound->Checked());
    FinishLayer(layer, key, d > 0, true);
    PlaceLayer(ImgView1, TextLayerPosition(), TextTransparentEdit->Value());
  });
}

TPoint TAdvancedOptionsWindow::TextLayerPosition() const {
  const int32_t d = ShadowMargin(ChkTextShadow);
  return PlaceOverlay(ImgView1->Width(), ImgView1->Height(), FTextBitmap->Width() + d, FTextBitmap->Height() + d,
                      TextPositionList->ItemIndex(), RoundOf(TextX), RoundOf(TextY));
}

void TAdvancedOptionsWindow::TextXChange(TObject*) { RefreshTextLayer(true); }

void TAdvancedOptionsWindow::TextPositionListClick(TObject*) {
  TextX->SetValue(0);
  TextY->SetValue(0);
  RefreshTextLayer(true);
}

// ---- Watermark -----------------------------------------------------------------------------------

bool TAdvancedOptionsWindow::LoadWatermarkBitmap() {
  FWatermarkRead = false;
  Guarded([this] {
    const String file = ImageFileName->Text();
    TImgIO* io = ImgViewTemp->GetImageIO();
    if (FastFileExists(file)) {
      io->Params().JPEGAdjustOrientation = true;
      io->Params().TIFFAdjustOrientation = true;
      io->LoadFromFileByContent(file);
      FWatermarkRead = !io->AbortFlag && !ImgViewTemp->GetIEBitmap()->IsEmpty();
    }
    FWatermarkBitmap->RemoveAlphaChannel();
    if (!FWatermarkRead) {
      FWatermarkBitmap->Allocate(3, 3, TIEPixelFormat::ie24RGB);
      return;
    }
    FWatermarkBitmap->Assign(ImgViewTemp->GetIEBitmap());
    // The view gives a picture without alpha an opaque channel; such a
    // picture is keyed by its colour, as the conversion does.
    if (FWatermarkBitmap->HasAlphaChannel()) {
      FWatermarkBitmap->AlphaChannel()->SyncFull();
      if (FWatermarkBitmap->AlphaChannel()->Full()) FWatermarkBitmap->RemoveAlphaChannel();
    }
  });
  return FWatermarkRead;
}

// Only the chosen file's picture is shown: without one there is no layer.
void TAdvancedOptionsWindow::RefreshWatermarkLayer(bool Reload) {
  if (!FReady) return;
  Guarded([&] {
    if (Reload || !FastFileExists(ImageFileName->Text())) LoadWatermarkBitmap();
    if (FWatermarkRead) return ComposeWatermarkLayer();
    if (ImgView2->GetLayerCount() > 1) ImgView2->RemoveLayer(1);
    ImgView2->SetCurrentLayer(0);
    ImgView2->Update();
  });
}

// A watermark with its own alpha goes on unchanged; another is keyed by the
// background box's outline or by its own bottom-right colour.
void TAdvancedOptionsWindow::ComposeWatermarkLayer() {
  TIEBitmap water;
  water.Assign(FWatermarkBitmap.get());
  const int32_t w = water.Width(), h = water.Height(), d = ShadowMargin(ChkWaterShadow);
  const bool alpha = water.HasAlphaChannel();
  if (water.PixelFormat() != TIEPixelFormat::ie24RGB) water.SetPixelFormat(TIEPixelFormat::ie24RGB);
  const bool box = ChkWaterBackGround->Checked();
  TColor key = kLayerKey;
  if (!box && !alpha && w > 0 && h > 0) {
    const TRGB c = *water.PixelRGB(w - 1, h - 1);
    key = RGB(c.r, c.g, c.b);
  }
  TIEBitmap* layer = NewLayer(ImgView2, w + d, h + d, key);
  if (alpha)
    layer->Assign(&water);
  else if (w > 0)
    DrawClipped(layer, water.GetTBitmap(), w + 1, h + 1, box && ChkWaterRound->Checked());
  FinishLayer(layer, key, d > 0, !alpha);
  PlaceLayer(ImgView2, WatermarkLayerPosition(), WaterTransparentEdit->Value());
}

TPoint TAdvancedOptionsWindow::WatermarkLayerPosition() const {
  const int32_t d = ShadowMargin(ChkWaterShadow);
  return PlaceOverlay(ImgView2->Width(), ImgView2->Height(), FWatermarkBitmap->Width() + d,
                      FWatermarkBitmap->Height() + d, WaterPositionList->ItemIndex(), RoundOf(WaterX), RoundOf(WaterY));
}

void TAdvancedOptionsWindow::WaterXChange(TObject*) { RefreshWatermarkLayer(false); }

void TAdvancedOptionsWindow::WaterPositionListClick(TObject*) {
  WaterX->SetValue(0);
  WaterY->SetValue(0);
  RefreshWatermarkLayer(false);
}

// ---- Dragging, keys, focus and opacity -----------------------------------------------------------

// The offsets become the drop place less the anchor; the edits hold them to
// -1000..1000 and their handlers build the layer again there.
void TAdvancedOptionsWindow::LayerDropped(TImgView* View, const TPoint& Placed, TbsSkinSpinEdit* X,
                                          TbsSkinSpinEdit* Y) {
  Guarded([&] {
    const TIELayer* layer = View->GetLayer(1);
    const int32_t x = layer->PosX + RoundOf(X) - Placed.X, y = layer->PosY + RoundOf(Y) - Placed.Y;
    X->SetValue(x);
    Y->SetValue(y);
    View->SetCurrentLayer(0);
  });
}

void TAdvancedOptionsWindow::ImgView1LayerNotify(TObject*, int32_t Layer, int32_t Event) {
  if (Event == 1 && Layer == 1) LayerDropped(ImgView1, TextLayerPosition(), TextX, TextY);
}

void TAdvancedOptionsWindow::ImgView2LayerNotify(TObject*, int32_t Layer, int32_t Event) {
  if (Event == 1 && Layer == 1) LayerDropped(ImgView2, WatermarkLayerPosition(), WaterX, WaterY);
}

void TAdvancedOptionsWindow::MoveLayerByKey(TImgView* View, uint16_t Key, TbsSkinSpinEdit* X, TbsSkinSpinEdit* Y) {
  if (View->GetLayerCount() < 2) return;
  switch (Key) {
    case VK_UP: Y->SetValue(Y->Value() - 1); break;
    case VK_DOWN: Y->SetValue(Y->Value() + 1); break;
    case VK_LEFT: X->SetValue(X->Value() - 1); break;
    case VK_RIGHT: X->SetValue(X->Value() + 1); break;
    default: break;
  }
}

void TAdvancedOptionsWindow::ImgView1KeyDown(TObject*, uint16_t& Key, TShiftState) {
  MoveLayerByKey(ImgView1, Key, TextX, TextY);
}

void TAdvancedOptionsWindow::ImgView2KeyDown(TObject*, uint16_t& Key, TShiftState) {
  MoveLayerByKey(ImgView2, Key, WaterX, WaterY);
}

// The view takes the keys unless the user is choosing a position or typing.
void TAdvancedOptionsWindow::ImgView1MouseMove(TObject*, TShiftState, int32_t, int32_t) {
  if (!TextPositionList->GetDroppedDown() && !MemoText->Focused()) SafeFocus(ImgView1);
}

void TAdvancedOptionsWindow::ImgView2MouseMove(TObject*, TShiftState, int32_t, int32_t) {
  if (!WaterPositionList->GetDroppedDown()) SafeFocus(ImgView2);
}

// The slider follows the edit; the layer takes the opacity without a rebuild.
void TAdvancedOptionsWindow::SetLayerOpacity(TImgView* View, TbsSkinSpinEdit* Edit, TbsSkinSlider* Slide) {
  const int32_t v = RoundOf(Edit);
  if (Slide->Value() != v) Slide->SetValue(v);
  if (View->GetLayerCount() < 2) return;
  View->GetLayer(1)->Transparency = Transparency(Edit->Value());
  View->Update();
}

void TAdvancedOptionsWindow::TextTransparentEditChange(TObject*) {
  SetLayerOpacity(ImgView1, TextTransparentEdit, TextTransparentSlide);
}

void TAdvancedOptionsWindow::WaterTransparentEditChange(TObject*) {
  SetLayerOpacity(ImgView2, WaterTransparentEdit, WaterTransparentSlide);
}

void TAdvancedOptionsWindow::TextTransparentSlideChange(TObject*) {
  if (RoundOf(TextTransparentEdit) != TextTransparentSlide->Value())
    TextTransparentEdit->SetValue(TextTransparentSlide->Value());
}

void TAdvancedOptionsWindow::WaterTransparentSlideChange(TObject*) {
  if (RoundOf(WaterTransparentEdit) != WaterTransparentSlide->Value())
    WaterTransparentEdit->SetValue(WaterTransparentSlide->Value());
}

// ---- Border sample -------------------------------------------------------------------------------

void TAdvancedOptionsWindow::RefreshBorderSample() {
  if (FLoading) return;
  Guarded([this] {
    Img3->GetIEBitmap()->Assign(SampleJPEGImage2.get());
    Img3->Update();
    DrawBorder(*Img3, *Snapshot());
    // Centred over the room beside the page's controls; wide frames are
    // shown smaller, so the sample never covers the controls.
    const int32_t w = Img3->GetIEBitmap()->Width(), h = Img3->GetIEBitmap()->Height();
    int32_t vw = w, vh = h;
    if (w > kViewW || h > kSampleH) IEFitKeepAspect(w, h, kViewW, kSampleH, vw, vh);
    Img3->SetBounds(kViewX + (kViewW - vw) / 2, kTop, vw, vh);
    Img3->SetZoomFilter(TResampleFilter::rfFastLinear);
    Img3->SetZoom(w > 0 ? 100.0 * vw / w : 100);
  });
}

void TAdvancedOptionsWindow::F1WChange(TObject*) { RefreshBorderSample(); }

// The border options' defaults, drawn once.
void TAdvancedOptionsWindow::BntReset2Click(TObject*) {
  {
    FLoading = true;
    auto loaded = ScopeExit([this] { FLoading = false; });
    const std::pair<TbsSkinSpinEdit*, int32_t> values[] = {{F1W, 10}, {F2W, 1},   {F3W, 2},        {InFD, 20},
                                                           {InFW, 1}, {InFO, 30}, {RadiusEdit, 3}, {DepthEdit, 3}};
    for (const auto& [edit, value] : values) edit->SetValue(value);
    const std::pair<TPanel*, TColor> colours[] = {{F1C, clWhite},        {F2C, clBlack},   {F3C, clWhite},
                                                  {InFC, clWhite},       {InFFC, clBlack}, {ShadowBK, clWhite},
                                                  {ShadowColor, clBlack}};
    for (const auto& [panel, colour] : colours) panel->SetColor(colour);
    const std::pair<TbsSkinCheckRadioBox*, bool> boxes[] = {
        {Frame1, true}, {Frame2, false}, {Frame3, false}, {InFrame, false}, {BorderShadow, true}};
    for (const auto& [box, on] : boxes) box->SetChecked(on);
  }
  RefreshBorderSample();
}
