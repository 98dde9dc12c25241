// The live previews of the text, watermark and border pages: the text and
// the watermark as layer 1 of their views, drawn by the conversion's own
// steps on a picture of the view's size and dragged back into the offsets;
// the border drawn by the conversion around a sample picture of our own.
#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
#include <vector>

#include "app/batch/pipeline.h"
#include "app/batch/psdpicture.h"
#include "app/input/conversionhost.h"
#include "app/options/advancedoptions.h"
#include "app/options/advancedoptions_make.h"
#include "app/input/inputtabbase.h"
#include "app/input/inputtree.h"
#include "app/settings/fileobject.h"
#include "app/settings/optionsdata.h"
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
#include "platform/rtl/filer.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/stdctrls.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/slider.h"

using namespace advopt;

namespace {

constexpr TColor kBackdrop = RGB(185, 185, 255);

int32_t RoundOf(const TbsSkinSpinEdit* Edit) { return int32_t(Round(Edit->Value())); }

// Picture fills every byte of a W x H colour picture with Level.
void FillPlain(TIEBitmap* Picture, int32_t W, int32_t H, uint8_t Level) {
  Picture->RemoveAlphaChannel();
  Picture->Allocate(W, H, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < H; ++y) std::memset(Picture->ScanLine(y), Level, size_t(W) * 3);
}

// A pixel's alpha and colour from the same drawing on black (Dark) and on
// white (Light): the steps blend linearly, so Light - Dark is what still
// shows of the white, and Dark is the colour already weighted by its alpha.
void Unblend(const TRGB& Dark, const TRGB& Light, TRGB& Colour, uint8_t& Alpha) {
  const int32_t shown = (int32_t(Light.r) - Dark.r + int32_t(Light.g) - Dark.g + int32_t(Light.b) - Dark.b) / 3;
  const int32_t a = std::clamp(255 - shown, 0, 255);
  Alpha = uint8_t(a);
  auto unweight = [a](uint8_t V) { return a == 0 ? uint8_t(0) : uint8_t(std::min(255, (V * 255 + a / 2) / a)); };
  Colour.r = unweight(Dark.r);
  Colour.g = unweight(Dark.g);
  Colour.b = unweight(Dark.b);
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
  auto text = [this](TObject*) { SampleChanged(TextPage); };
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
  for (TbsSkinTabSheet* page : {TextPage, WatermarkPage, ShadowPage}) {
    FStaleSamples.insert(page);
    page->OnShow = [this, page](TObject*) { DrawStaleSample(page); };
  }
}

void TAdvancedOptionsWindow::SampleChanged(TbsSkinTabSheet* Page) {
  FStaleSamples.insert(Page);
  if (Page->Showing()) DrawStaleSample(Page);
}

void TAdvancedOptionsWindow::DrawStaleSample(TbsSkinTabSheet* Page) {
  if (!FReady || FLoading || FStaleSamples.erase(Page) == 0) return;
  if (Page == TextPage) RefreshTextLayer();
  if (Page == WatermarkPage) RefreshWatermarkLayer();
  if (Page == ShadowPage && ChkApplyBorder->Checked()) RefreshBorderSample();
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

// ---- Layers drawn by the conversion's own steps ---------------------------------------------------

TPipelineState& TAdvancedOptionsWindow::PreviewState() {
  if (!FPreviewState) FPreviewState = std::make_unique<TPipelineState>();
  return *FPreviewState;
}

// Draw runs on a black and on a white picture of View's size; what it put
// there becomes layer 1 over the part that shows, with the alpha the two
// give. Without such a part there is no layer. At gets the layer's corner.
void TAdvancedOptionsWindow::ShowDrawnLayer(TImgView* View, const std::function<void(TImgView&)>& Draw, TPoint& At) {
  const int32_t w = std::max(View->Width(), 1), h = std::max(View->Height(), 1);
  if (!FDrawView) {
    FDrawView = std::make_unique<TImgView>(nullptr);
    FDrawView->SetVisible(false);
    FDrawView->SetLegacyBitmap(false);
    FDrawView->GetImageProc()->SetAutoUndo(false);
  }
  TIEBitmap dark, light;
  for (const auto& [picture, level] : {std::pair{&dark, uint8_t(0)}, std::pair{&light, uint8_t(255)}}) {
    FDrawView->SetEnableAlphaChannel(false);
    FillPlain(FDrawView->GetIEBitmap(), w, h, level);
    Draw(*FDrawView);
    picture->Assign(FDrawView->GetIEBitmap());
    if (picture->PixelFormat() != TIEPixelFormat::ie24RGB) picture->SetPixelFormat(TIEPixelFormat::ie24RGB);
  }
  FDrawView->ClearImage();
  if (View->GetLayerCount() > 1) View->RemoveLayer(1);
  int32_t x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int32_t y = 0; y < std::min(h, dark.Height()); ++y)
    for (int32_t x = 0; x < std::min(w, dark.Width()); ++x)
      if (*dark.PixelRGB(x, y) != TRGB{} || *light.PixelRGB(x, y) != TRGB{255, 255, 255}) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  At = TPoint{std::max(x0, 0), std::max(y0, 0)};
  if (x1 < x0 || y1 < y0) {
    View->SetCurrentLayer(0);
    View->Update();
    return;
  }
  TIEBitmap* layer = View->GetLayer(View->AddLayer())->Bitmap;
  layer->Allocate(x1 - x0 + 1, y1 - y0 + 1, TIEPixelFormat::ie24RGB);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) {
      uint8_t alpha = 0;
      Unblend(*dark.PixelRGB(x, y), *light.PixelRGB(x, y), *layer->PixelRGB(x - x0, y - y0), alpha);
      layer->SetAlpha(x - x0, y - y0, alpha);
    }
  PlaceLayer(View, At, 100);
}

void TAdvancedOptionsWindow::PlaceLayer(TImgView* View, const TPoint& At, double Opacity) {
  TIELayer* layer = View->GetLayer(1);
  layer->Transparency = int32_t(std::clamp<int64_t>(Round(Opacity * 255 / 100), 0, 255));
  layer->PosX = At.X;
  layer->PosY = At.Y;
  View->SetCurrentLayer(0);
  View->Update();
}

// ---- Text ----------------------------------------------------------------------------------------

// The input file the text's variables name: the tab's selected file, else
// its first one; empty without.
String TAdvancedOptionsWindow::PreviewSource() const {
  return FTab != nullptr ? FTab->SelectedOrFirstFile() : String();
}

namespace {

// The options the chain's steps before the text read, as bytes: the text's
// own fields and the colour depth's, read later, take fixed values.
String StepsBeforeTextKey(const TOptionsInfo& O) {
  TOptionsInfo k(nullptr);
  CopyPublished(k, O);
  const TOptionsInfo d(nullptr);
  k.UseText = d.UseText, k.Text = d.Text, k.TextAlign = d.TextAlign, k.TextPosition = d.TextPosition;
  k.TextShadow = d.TextShadow, k.TextColor = d.TextColor, k.TextX = d.TextX, k.TextY = d.TextY;
  k.TextBackground = d.TextBackground, k.TextBackgroundColor = d.TextBackgroundColor, k.TextRound = d.TextRound;
  k.TextFont = d.TextFont, k.TextStyle = d.TextStyle, k.TextSize = d.TextSize, k.TextTrans = d.TextTrans;
  k.UseColorDepth = d.UseColorDepth, k.colorDepthIndex = d.colorDepthIndex;
  TMemoryStream bytes;
  WriteComponent(&bytes, &k);
  return String(static_cast<const char*>(bytes.Memory()), size_t(bytes.Size()));
}

}  // namespace

// The text with its variables for the input file, as the conversion
// replaces them: against the picture the steps before the text made of it
// and the file a run would write. That picture is kept for the file and
// the options those steps read, so typing does not make it again. With no
// input file, the text as typed.
String TAdvancedOptionsWindow::PreviewText(const TOptionsInfo& O) {
  const String text = UTF16ToUTF8(O.Text);
  const String source = PreviewSource();
  if (source.empty()) return text;
  if (String key = StepsBeforeTextKey(O); !FSourceView || FSourcePath != source || FSourceKey != key) {
    FSourceView = std::make_unique<TImgView>(nullptr);
    FSourceView->SetVisible(false);
    FSourceView->SetLegacyBitmap(false);
    FSourceView->GetImageProc()->SetAutoUndo(false);
    LoadSourcePicture(FSourceView.get(), source);
    ApplyStepsBeforeText(*FSourceView, O);
    FSourcePath = source;
    FSourceKey = std::move(key);
    FSourceTarget = PlannedTarget(O, source);
  }
  return ExpandTextVariables(text, *FSourceView, source, FSourceTarget, PreviewState().ExifReader());
}

// What a run would name Source's output, when the tab converts.
String TAdvancedOptionsWindow::PlannedTarget(const TOptionsInfo& O, const String& Source) const {
  auto* host = dynamic_cast<IConversionHost*>(FTab);
  return host != nullptr ? host->PlannedDestination(host->MakeJob(&O), Source) : String();
}

void TAdvancedOptionsWindow::RefreshTextLayer(bool) {
  if (!FReady || FLoading) return;
  Guarded([&] {
    const std::unique_ptr<TOptionsInfo> o = Snapshot();
    const String text = PreviewText(*o);
    ShowDrawnLayer(
        ImgView1, [&](TImgView& Img) { DrawTextBlock(Img, PreviewState(), *o, text); }, FTextAt);
    ShowFontName();
  });
}

void TAdvancedOptionsWindow::TextXChange(TObject*) { SampleChanged(TextPage); }

void TAdvancedOptionsWindow::TextPositionListClick(TObject*) {
  TextX->SetValue(0);
  TextY->SetValue(0);
  SampleChanged(TextPage);
}

// ---- Watermark -----------------------------------------------------------------------------------

const TIEBitmap& TAdvancedOptionsWindow::WatermarkBitmap() { return PreviewState().WaterImage(); }

// Only the chosen file's picture is shown: without one there is no layer.
void TAdvancedOptionsWindow::RefreshWatermarkLayer(bool) {
  if (!FReady || FLoading) return;
  Guarded([&] {
    const std::unique_ptr<TOptionsInfo> o = Snapshot();
    FWatermarkRead = LoadWatermarkImage(PreviewState(), UTF16ToUTF8(o->ImageFilename));
    ShowDrawnLayer(
        ImgView2, [&](TImgView& Img) { AddWatermark(Img, PreviewState(), *o); }, FWaterAt);
  });
}

void TAdvancedOptionsWindow::WaterXChange(TObject*) { SampleChanged(WatermarkPage); }

void TAdvancedOptionsWindow::WaterPositionListClick(TObject*) {
  WaterX->SetValue(0);
  WaterY->SetValue(0);
  SampleChanged(WatermarkPage);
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
  if (Event == 1 && Layer == 1) LayerDropped(ImgView1, FTextAt, TextX, TextY);
}

void TAdvancedOptionsWindow::ImgView2LayerNotify(TObject*, int32_t Layer, int32_t Event) {
  if (Event == 1 && Layer == 1) LayerDropped(ImgView2, FWaterAt, WaterX, WaterY);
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

// The slider follows the edit; the layer is drawn again at the opacity, as
// the conversion blends it.
void TAdvancedOptionsWindow::TextTransparentEditChange(TObject*) {
  if (const int32_t v = RoundOf(TextTransparentEdit); TextTransparentSlide->Value() != v)
    TextTransparentSlide->SetValue(v);
  SampleChanged(TextPage);
}

void TAdvancedOptionsWindow::WaterTransparentEditChange(TObject*) {
  if (const int32_t v = RoundOf(WaterTransparentEdit); WaterTransparentSlide->Value() != v)
    WaterTransparentSlide->SetValue(v);
  SampleChanged(WatermarkPage);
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

void TAdvancedOptionsWindow::F1WChange(TObject*) { SampleChanged(ShadowPage); }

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
  SampleChanged(ShadowPage);
}
