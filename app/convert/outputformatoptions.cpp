/*
 * Builds and runs the output-format options dialog. The constructor makes a skinned form, then six
 * tab sheets of controls in the order JPEG, BMP, GIF, PNG, JPEG 2000, TIFF, then the Reset, OK and
 * Cancel buttons, all owned by the dialog. Each control is named for its row in IOParasBindings.
 * Those names give spin edits and sliders their ranges and let LoadFromParas and StoreToParas move
 * values between the controls and the TIOParas the dialog points at. Every FormShow reloads the
 * controls, so only OK's StoreToParas changes the settings. The event handlers keep each quality
 * slider and its edit in step, show or hide rows that depend on a check or radio, and reset the
 * active page.
 */
#include "app/convert/outputformatoptions.h"

#include <algorithm>
#include <initializer_list>

#include "app/main/bconvert.h"
#include "app/main/optionbinding.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "app/settings/optionsdata.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/dialogs_color.h"
#include "platform/vcl/extctrls.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/slider.h"
#include "skin/engine/form/skinform.h"

namespace {

// Layout in client pixels: labels start at kLabelX, fields at kFieldX, and radios and dependent
// rows are indented to kIndentX. Stacked check rows are kRowH apart, and combos, spin edits and
// colour panels are kFieldH or 22 high.
constexpr int32_t kLabelX = 14;
constexpr int32_t kFieldX = 160;
constexpr int32_t kIndentX = 28;
constexpr int32_t kRowH = 24;
constexpr int32_t kFieldH = 22;
// Both colour panels start in this colour, and a reset of the GIF or PNG page puts it back.
constexpr TColor kWhite = TColor(0xFFFFFF);

// A control named Name on Parent (the dialog or one of its pages), owned by
// the dialog and skinned before it is sized, so that its skin's metrics apply.
template <class T>
T* Make(TWinControl* Parent, const String& Name, int32_t X, int32_t Y, int32_t W, int32_t H) {
  // A control placed straight on the dialog takes the dialog as owner. A control on a tab sheet
  // takes the sheet's owner, which BuildPages makes the dialog. So Parent must be the dialog or a
  // control the dialog owns.
  auto* dialog = dynamic_cast<TOutputFormatOptions*>(Parent);
  if (dialog == nullptr) dialog = static_cast<TOutputFormatOptions*>(Parent->Owner());
  auto* c = new T(dialog);
  // Unnamed controls, such as the JPEG 2000 tick labels, skip SetName.
  if (!Name.empty()) c->SetName(Name);
  c->SetParent(Parent);
  // This reads bsSkinForm1, so the constructor must create the skin form and give it skin data
  // before any Make call. Only controls that implement IbsSkinAware receive the skin here.
  if (auto* aware = dynamic_cast<IbsSkinAware*>(c)) aware->SetSkinData(dialog->bsSkinForm1->SkinData());
  c->SetBounds(X, Y, W, H);
  return c;
}

TbsSkinStdLabel* MakeLabel(TWinControl* Parent, const String& Name, int32_t X, int32_t Y, const String& Text) {
  // The 140 by 16 box is only a starting size; auto-size then fits the label to its caption.
  auto* l = Make<TbsSkinStdLabel>(Parent, Name, X, Y, 140, 16);
  l->SetAutoSize(true);
  l->SetCaption(Text);
  return l;
}

TbsSkinCheckRadioBox* MakeCheck(TWinControl* Parent, const String& Name, int32_t X, int32_t Y, const String& Text,
                                bool Radio = false) {
  auto* b = Make<TbsSkinCheckRadioBox>(Parent, Name, X, Y, 380, 20);
  // Every radio gets group index 1 and the radiobox skin name. ChangeSkinData applies that name on
  // top of the skin data already set in Make.
  if (Radio) {
    b->SetRadio(true);
    b->SetGroupIndex(1);
    b->SetSkinDataName("radiobox");
    b->ChangeSkinData();
  }
  b->SetCaption(Text);
  return b;
}

TbsSkinComboBox* MakeCombo(TWinControl* Parent, const String& Name, int32_t Y, std::initializer_list<const char*> Items,
                           int32_t W = 220) {
  auto* c = Make<TbsSkinComboBox>(Parent, Name, kFieldX, Y, W, kFieldH);
  // Fixed style limits the combo to the given items. Index 0 selects the first item until
  // LoadFromParas sets the bound value.
  c->SetStyle(TbsSkinCustomComboBoxStyle::bscbFixedStyle);
  for (const char* item : Items) c->Items()->Add(item);
  c->SetItemIndex(0);
  return c;
}

// Spin edits and sliders take the range of their parameter's row.
TbsSkinSpinEdit* MakeSpin(TWinControl* Parent, const String& Name, int32_t X, int32_t Y) {
  auto* s = Make<TbsSkinSpinEdit>(Parent, Name, X, Y, 70, kFieldH);
  s->SetValueType(TbsValueType::vtInteger);
  double min = 0, max = 0;
  // Name must match the control's row in IOParasBindings. min and max start at 0 and stay 0 if
  // BoundRange does not set them.
  BoundRange(IOParasBindings(), Name, min, max);
  s->SetMinValue(min);
  s->SetMaxValue(max);
  s->SetIncrement(1);
  return s;
}

TbsSkinSlider* MakeSlider(TWinControl* Parent, const String& Name, int32_t Y, int32_t Step) {
  // Sliders span 320 pixels from the label column. Step is the slider's increment: 10 for JPEG
  // quality and 100 for the JPEG 2000 rate.
  auto* s = Make<TbsSkinSlider>(Parent, Name, kLabelX, Y, 320, 34);
  double min = 0, max = 0;
  BoundRange(IOParasBindings(), Name, min, max);
  s->SetMaxValue(int32_t(max));
  s->SetMinValue(int32_t(min));
  s->SetIncrement(Step);
  s->SetOptions(TbsSliderOptions{TbsSliderOption::soShowFocus, TbsSliderOption::soShowPoints});
  return s;
}

TPanel* MakeColorPanel(TWinControl* Parent, const String& Name, int32_t Y) {
  // The panel's own colour is the value it edits, so ParentColor is off. The hand cursor marks it
  // as clickable.
  auto* p = Make<TPanel>(Parent, Name, kFieldX, Y, 60, 22);
  p->SetBevelOuter(TBevelCut::bvNone);
  p->SetBorderStyle(TBorderStyle::bsSingle);
  p->SetParentColor(false);
  p->SetColor(kWhite);
  p->SetCursor(crHandPoint);
  return p;
}

}  // namespace

TOutputFormatOptions::TOutputFormatOptions(TComponent* AOwner, TIOParas& Paras, TbsSkinData* SkinData)
    : TForm(AOwner), FIOParas(&Paras) {
  SetName("OutputFormatOptions");
  SetCaption("Output format options");
  // The dialog border and empty icon sets, on both the form and its skin frame, leave no border
  // icons to click.
  SetBorderStyle(TBorderStyle::bsDialog);
  SetBorderIcons(TBorderIcons{});
  // KeyPreview lets FormKeyDown see Escape before the focused control does.
  SetKeyPreview(true);
  // The client size starts 4 pixels short of the constants. FormShow later sets the full
  // kClientWidth by kClientHeight through TBatchConvert::SetClientSize.
  SetClientWidth(kClientWidth - 4);
  SetClientHeight(kClientHeight - 4);
  bsSkinForm1 = new TbsSkinForm(this);
  bsSkinForm1->SetBorderIcons(TbsBorderIcons{});
  Messager = new TbsSkinMessage(this);
  ColorDialog1 = new TColorDialog(this);
  // The skin must be on bsSkinForm1 before BuildPages runs, since Make reads it for every control.
  bsSkinForm1->SetSkinData(SkinData);
  BuildPages();
  BuildButtons();
  // Runs after the build so that the tab sheets, which are made without Make, also get the skin.
  ApplySkin(SkinData);
  OnShow = [this](TObject* S) { FormShow(S); };
  OnKeyDown = [this](TObject* S, uint16_t& K, TShiftState Sh) { FormKeyDown(S, K, Sh); };
}

// ---- Building ---------------------------------------------------------------------------

void TOutputFormatOptions::BuildPages() {
  // The page control is 354 high, leaving room below it for the button row at kClientHeight - 37.
  Pages = Make<TbsSkinPageControl>(this, "Pages", 8, 8, kClientWidth - 16, 354);
  // The three arrays run in parallel, and their order fixes the page indices, 0 for JPEG through 5
  // for TIFF. ShowFormatPage, BntEffectsResetClick and ResetOtherPage all rely on these indices.
  TbsSkinTabSheet** sheets[] = {&JPEGPage, &BMPPage, &GIFPage, &PNGPage, &JPEG2000Page, &TIFFPage};
  const char* names[] = {"JPEGPage", "BMPPage", "GIFPage", "PNGPage", "JPEG2000Page", "TIFFPage"};
  const char* captions[] = {"JPEG", "BMP", "GIF", "PNG", "JPEG 2000", "TIFF"};
  for (int32_t i = 0; i < 6; ++i) {
    // Sheets are owned by the dialog, which is how Make finds the dialog from a sheet.
    auto* sheet = new TbsSkinTabSheet(this);
    sheet->SetName(names[i]);
    sheet->SetPageControl(Pages);
    sheet->SetCaption(captions[i]);
    *sheets[i] = sheet;
  }
  BuildJPEGPage();
  BuildBMPPage();
  BuildGIFPage();
  BuildPNGPage();
  BuildJPEG2000Page();
  BuildTIFFPage();
  // JPEG starts as the active page; ShowFormatPage can change that later.
  Pages->SetActivePage(JPEGPage);
}

void TOutputFormatOptions::BuildJPEGPage() {
  TWinControl* p = JPEGPage;
  MakeLabel(p, "LabelJPEGQuality", kLabelX, 12, "Quality (1 lowest, 100 best):");
  // The slider at y 32 and the spin edit at x 344 take the same quality range, because both are
  // read from the bindings by their own names.
  JPEGSlide = MakeSlider(p, "JPEGSlide", 32, 10);
  JPEGEdit = MakeSpin(p, "JPEGEdit", 344, 38);
  ChkUseOriginalJPEGQuality =
      MakeCheck(p, "ChkUseOriginalJPEGQuality", kLabelX, 76, "Use the quality of the source JPEG when possible");
  MakeLabel(p, "LabelJPEGSmoothing", kLabelX, 114, "Smoothing:");
  JPEGSmoothing = MakeSpin(p, "JPEGSmoothing", kFieldX, 110);
  MakeLabel(p, "LabelJPEGPhotometric", kLabelX, 114 + 30, "Colour space:");
  JPEGPhotometric = MakeCombo(p, "JPEGPhotometric", 110 + 30, {"No change", "RGB", "Grey", "YCbCr", "CMYK", "YCbCrK"});
  MakeLabel(p, "LabelJPEGSubSampling", kLabelX, 114 + 60, "Subsampling:");
  JPEGSubSampling =
      MakeCombo(p, "JPEGSubSampling", 110 + 60, {"None (best quality)", "Medium", "High (smallest file)"});
  JPEGOptimalHuffman = MakeCheck(p, "JPEGOptimalHuffman", kLabelX, 208, "Optimise the Huffman tables");
  JPEGProgressive = MakeCheck(p, "JPEGProgressive", kLabelX, 208 + kRowH, "Progressive");
  JPEGKeepEXIF = MakeCheck(p, "JPEGKeepEXIF", kLabelX, 208 + 2 * kRowH, "Keep the EXIF and IPTC data");
  JPEGSlide->OnChange = [this](TObject* S) { JPEGSlideChange(S); };
  JPEGEdit->OnChange = [this](TObject* S) { JPEGEditChange(S); };
  // The smoothing edit reuses the quality edit's handler; see JPEGEditChange for why that leaves
  // the slider alone.
  JPEGSmoothing->OnChange = [this](TObject* S) { JPEGEditChange(S); };
  // Hovering focuses the slider. Each wheel event then moves it by 1, and turning the wheel down
  // raises the value.
  JPEGSlide->OnMouseEnter = [this](TObject* S) { JPEGSlideMouseEnter(S); };
  JPEGSlide->OnMouseWheelDown = [this](TObject* S, TShiftState Sh, TPoint P, bool& H) {
    JPEGSlideMouseWheelDown(S, Sh, P, H);
  };
  JPEGSlide->OnMouseWheelUp = [this](TObject* S, TShiftState Sh, TPoint P, bool& H) {
    JPEGSlideMouseWheelUp(S, Sh, P, H);
  };
}

void TOutputFormatOptions::BuildBMPPage() {
  TWinControl* p = BMPPage;
  MakeLabel(p, "LabelBMPCompression", kLabelX, 12, "Compression:");
  // Uncompressed and RLE are the two radios of the BMP compression row.
  BMPUncompr = MakeCheck(p, "BMPUncompr", kIndentX, 34, "Uncompressed", true);
  BMPRLE = MakeCheck(p, "BMPRLE", kIndentX, 34 + kRowH, "Run-length encoded (RLE)", true);
  MakeLabel(p, "LabelBMPColor", kLabelX, 100, "Colours:");
  BMPColor =
      MakeCombo(p, "BMPColor", 96,
                {"24-bit (16.7 million colours)", "65536 colours", "256 colours", "16 colours", "Black and white"});
}

void TOutputFormatOptions::BuildGIFPage() {
  TWinControl* p = GIFPage;
  MakeLabel(p, "LabelGIFColor", kLabelX, 16, "Colours:");
  GifColor = MakeCombo(p, "GifColor", 12,
                       {"256 colours", "128 colours", "64 colours", "32 colours", "16 colours", "8 colours",
                        "4 colours", "Black and white"});
  ChkGIFTransparent = MakeCheck(p, "ChkGIFTransparent", kLabelX, 50, "Transparent");
  // The transparent-colour label and panel are fields because ChkGIFTransparentClick shows them
  // only while the box is checked.
  LabelTransparentColor = MakeLabel(p, "LabelTransparentColor", kIndentX, 82, "Transparent colour:");
  GifTransparentColor = MakeColorPanel(p, "GifTransparentColor", 78);
  GIFInterlaced = MakeCheck(p, "GIFInterlaced", kLabelX, 114, "Interlaced");
  ChkGIFTransparent->OnClick = [this](TObject* S) { ChkGIFTransparentClick(S); };
  GifTransparentColor->OnClick = [this](TObject* S) { GifTransparentColorClick(S); };
}

void TOutputFormatOptions::BuildPNGPage() {
  TWinControl* p = PNGPage;
  MakeLabel(p, "LabelPNGColor", kLabelX, 16, "Colours:");
  PNGColor = MakeCombo(p, "PNGColor", 12, {"24-bit (16.7 million colours)", "256 colours", "Black and white"});
  MakeLabel(p, "LabelPNGCompression", kLabelX, 46, "Compression:");
  // Item indices run from 0 for None to 9 for Maximum; a page reset selects index 6, the item "6".
  PNGCompression = MakeCombo(p, "PNGCompression", 42, {"None", "1", "2", "3", "4", "5", "6", "7", "8", "Maximum"});
  MakeLabel(p, "LabelPNGFilter", kLabelX, 80, "Filter:");
  // The filter radios come in the order None, Sub, Paeth. A PNGFilter of 1 checks Sub and 2 checks
  // Paeth.
  PNGNone = MakeCheck(p, "PNGNone", kIndentX, 100, "None", true);
  PNGSub = MakeCheck(p, "PNGSub", kIndentX, 100 + kRowH, "Sub", true);
  PNGPaeth = MakeCheck(p, "PNGPaeth", kIndentX, 100 + 2 * kRowH, "Paeth", true);
  PNGInterlaced = MakeCheck(p, "PNGInterlaced", kLabelX, 180, "Interlaced");
  MakeLabel(p, "LabelPNGBackground", kLabelX, 216, "Background colour:");
  PNGBackgroundColor = MakeColorPanel(p, "PNGBackgroundColor", 212);
  PNGBackgroundColor->OnClick = [this](TObject* S) { PNGBackgroundColorClick(S); };
}

void TOutputFormatOptions::BuildJPEG2000Page() {
  TWinControl* p = JPEG2000Page;
  MakeLabel(p, "LabelJPEG2000Quality", kLabelX, 12, "Quality:");
  JPEG2000Slide = MakeSlider(p, "JPEG2000Slide", 32, 100);
  JPEG2000Edit = MakeSpin(p, "JPEG2000Edit", 344, 38);
  // Eleven unnamed tick labels, 0 to 10, start at x 0. PlaceJPEG2000Ticks moves them under the
  // slider once the slider has its final size.
  for (int32_t i = 0; i <= 10; ++i) FJPEG2000Ticks[i] = MakeLabel(p, String(), 0, 68, std::to_string(i));
  FLosslessLabel = MakeLabel(p, "LabelLossless", 0, 84, "lossless");
  MakeLabel(p, "LabelJPEG2000Colors", kLabelX, 116, "Colours:");
  // Grey comes first on the page, yet a JPEG2000Photometric of 1 checks Grey and 0 checks RGB.
  JPEG2000GrayScale = MakeCheck(p, "JPEG2000GrayScale", kIndentX, 138, "Grey", true);
  JPEG2000RGB = MakeCheck(p, "JPEG2000RGB", kIndentX, 138 + kRowH, "RGB", true);
  JPEG2000Slide->OnChange = [this](TObject* S) { JPEG2000SlideChange(S); };
  JPEG2000Edit->OnChange = [this](TObject* S) { JPEG2000EditChange(S); };
  JPEG2000Slide->OnMouseEnter = [this](TObject* S) { JPEG2000SlideMouseEnter(S); };
  JPEG2000Slide->OnMouseWheelDown = [this](TObject* S, TShiftState Sh, TPoint P, bool& H) {
    JPEG2000SlideMouseWheelDown(S, Sh, P, H);
  };
  JPEG2000Slide->OnMouseWheelUp = [this](TObject* S, TShiftState Sh, TPoint P, bool& H) {
    JPEG2000SlideMouseWheelUp(S, Sh, P, H);
  };
}

void TOutputFormatOptions::BuildTIFFPage() {
  TWinControl* p = TIFFPage;
  MakeLabel(p, "LabelTIFFCompression", kLabelX, 12, "Compression:");
  // Radio index i stands for compression value i. A TIFFCompression of 3 checks PACKBITS, and 6
  // checks G4FAX.
  const char* captions[] = {"None", "LZW", "JPEG", "PACKBITS", "G3FAX1D", "G3FAX2D", "G4FAX"};
  for (int32_t i = 0; i < 7; ++i) {
    TIFFCommpress[i] = MakeCheck(p, "TIFFCommpress" + std::to_string(i), kIndentX, 34 + i * kRowH, captions[i], true);
    // All seven radios share one handler, which finds the checked radio itself rather than using
    // Sender.
    TIFFCommpress[i]->OnClick = [this](TObject* S) { TIFFCommpress0Click(S); };
  }
  // Label35 is kept as a field so that TIFFCommpress0Click can hide it along with the photometric
  // combo.
  Label35 = MakeLabel(p, "Label35", kLabelX, 214, "Photometric:");
  TIFFPhotometric = MakeCombo(p, "TIFFPhotometric", 210,
                              {"No change", "RGB", "RGB palette (256 colours)", "CMYK", "YCbCr", "CIELAB"});
}

void TOutputFormatOptions::BuildButtons() {
  // Buttons sit 37 pixels above the client bottom. With a height of 407 that is y 370, and at 25
  // high they end 12 pixels above the edge.
  auto button = [this](const String& Name, int32_t X, int32_t W, const String& Text) {
    auto* b = Make<TbsSkinButton>(this, Name, X, kClientHeight - 37, W, 25);
    b->SetCaption(Text);
    return b;
  };
  BntEffectsReset = button("BntEffectsReset", 8, 110, "Reset this page");
  // OK sits at 450 - 184 = 266 and Cancel at 358, both 84 wide. That leaves 8 pixels between them
  // and 8 at the right edge.
  BntOK = button("BntOK", kClientWidth - 184, 84, "OK");
  BntCancel = button("BntCancel", kClientWidth - 92, 84, "Cancel");
  // As the default button, OK is pressed by Enter.
  BntOK->SetDefault(true);
  BntOK->OnClick = [this](TObject* S) { BntOKClick(S); };
  BntCancel->OnClick = [this](TObject* S) { BntCancelClick(S); };
  BntEffectsReset->OnClick = [this](TObject* S) { BntEffectsResetClick(S); };
}

void TOutputFormatOptions::ApplySkin(TbsSkinData* SkinData) {
  // Pushes SkinData to the skin form, the message box and every owned skin-aware component,
  // including controls made outside Make.
  bsSkinForm1->SetSkinData(SkinData);
  Messager->SetSkinData(SkinData);
  Messager->SetCtrlSkinData(SkinData);
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* aware = dynamic_cast<IbsSkinAware*>(Components(i))) aware->SetSkinData(SkinData);
}

// The tick labels 0..10 under the JPEG 2000 slider, the last marked lossless.
void TOutputFormatOptions::PlaceJPEG2000Ticks() {
  for (int32_t i = 0; i <= 10; ++i) {
    TbsSkinStdLabel* l = FJPEG2000Ticks[i];
    // Tick i sits at slider value i * 100. ValueToOffset turns that into pixels, and the slider's
    // Left makes it a position on the page. The label is then centred on it: a tick at x 200 with
    // width 8 gets Left 196.
    const int32_t x = JPEG2000Slide->Left() + JPEG2000Slide->ValueToOffset(i * 100);
    l->SetLeft(x - l->Width() / 2);
  }
  // x10 is the centre of tick 10, and the lossless label is centred under it.
  const int32_t x10 = FJPEG2000Ticks[10]->Left() + FJPEG2000Ticks[10]->Width() / 2;
  FLosslessLabel->SetLeft(x10 - FLosslessLabel->Width() / 2);
}

void TOutputFormatOptions::ShowFormatPage(int32_t OutputFormat) {
  // Out-of-range formats fall on the nearest page: 9 shows TIFF, and -2 shows JPEG.
  const int32_t index = std::clamp<int32_t>(OutputFormat, 0, 5);
  TbsSkinTabSheet* sheets[] = {JPEGPage, BMPPage, GIFPage, PNGPage, JPEG2000Page, TIFFPage};
  // Every other tab is hidden, so only the chosen format's page can be reached. Page indices still
  // follow the BuildPages order.
  for (int32_t i = 0; i < 6; ++i) sheets[i]->SetTabVisible(i == index);
  Pages->SetActivePage(sheets[index]);
}

// ---- Loading and storing ------------------------------------------------------------------

void TOutputFormatOptions::LoadFromParas() {
  Guarded([this] {
    LoadBoundControls(IOParasBindings(), *FIOParas, *this);
    // Once the bound values are in, the handlers are called directly. This brings the GIF colour
    // row and the TIFF photometric row in line with the loaded checks.
    ChkGIFTransparentClick(ChkGIFTransparent);
    TIFFCommpress0Click(nullptr);
  });
}

void TOutputFormatOptions::StoreToParas() {
  Guarded([this] { StoreBoundControls(IOParasBindings(), *FIOParas, *this); });
}

// ---- Events ---------------------------------------------------------------------------------

void TOutputFormatOptions::FormShow(TObject*) {
  Guarded([this] {
    // Order matters. The dialog is sized first, then loaded, then the ticks are placed, since
    // placing reads slider geometry. Loading on every show drops edits that Cancel or Escape left
    // behind.
    TBatchConvert::SetClientSize(this, kClientWidth, kClientHeight);
    ::CenterOnMainMonitor(this);
    LoadFromParas();
    PlaceJPEG2000Ticks();
    SafeFocus(BntOK);
  });
}

// Escape cancels the dialog, unless it closes an open drop-down list, which
// is all the user meant.
void TOutputFormatOptions::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
  if (Key != VK_ESCAPE) return;
  // Any other active control, or a closed list, lets Escape cancel the dialog just as the Cancel
  // button does.
  if (auto* box = dynamic_cast<TbsSkinComboBox*>(ActiveControl()); box != nullptr && box->GetDroppedDown()) return;
  BntCancelClick(this);
}

void TOutputFormatOptions::BntOKClick(TObject*) {
  // Stores before the modal result is set, so the settings are written by the time ShowModal
  // returns mrOk.
  StoreToParas();
  SetModalResult(mrOk);
}

// Cancel stores nothing, and the next FormShow reloads the controls from the settings.
void TOutputFormatOptions::BntCancelClick(TObject*) { SetModalResult(mrCancel); }

void TOutputFormatOptions::BntEffectsResetClick(TObject*) {
  Guarded([this] {
    // ActivePageIndex counts pages in BuildPages order. Only the active page is reset, and the
    // other pages keep their edits.
    const int32_t page = Pages->ActivePageIndex();
    if (page == 0)
      ResetJPEGPage();
    else
      ResetOtherPage(page);
  });
}

void TOutputFormatOptions::ResetJPEGPage() {
  // Setting the slider fires JPEGSlideChange, which brings JPEGEdit to 90 as well.
  JPEGSlide->SetValue(90);
  ChkUseOriginalJPEGQuality->SetChecked(false);
  JPEGSmoothing->SetValue(0);
  JPEGPhotometric->SetItemIndex(0);
  // Index 2 is "High (smallest file)".
  JPEGSubSampling->SetItemIndex(2);
  JPEGOptimalHuffman->SetChecked(true);
  JPEGProgressive->SetChecked(false);
  JPEGKeepEXIF->SetChecked(true);
}

void TOutputFormatOptions::ResetOtherPage(int32_t Page) {
  switch (Page) {
    case 1:
      BMPUncompr->SetChecked(true);
      BMPColor->SetItemIndex(0);
      break;
    case 2:
      GifColor->SetItemIndex(0);
      ChkGIFTransparent->SetChecked(false);
      // Called directly so the colour label and panel hide along with the unchecked box.
      ChkGIFTransparentClick(ChkGIFTransparent);
      GifTransparentColor->SetColor(kWhite);
      GIFInterlaced->SetChecked(false);
      break;
    case 3:  // interlacing stays as it is
      PNGColor->SetItemIndex(0);
      PNGCompression->SetItemIndex(6);
      PNGNone->SetChecked(true);
      PNGBackgroundColor->SetColor(kWhite);
      break;
    case 4:
      // The edit follows the slider to 800 through JPEG2000SlideChange.
      JPEG2000Slide->SetValue(800);
      JPEG2000RGB->SetChecked(true);
      break;
    case 5:
      // Item 0 in both controls: no compression and "No change".
      TIFFCommpress[0]->SetChecked(true);
      TIFFPhotometric->SetItemIndex(0);
      break;
    // Page 0 never reaches this switch; any other index leaves the controls alone.
    default: break;
  }
}

void TOutputFormatOptions::JPEGSlideChange(TObject*) {
  // Writes the edit only when the rounded edit differs, so the two handlers never loop. For
  // example, the slider moves to 64 with the edit at 63: the edit is set to 64, then
  // JPEGEditChange sees 64 == 64 and returns.
  if (Round(JPEGEdit->Value()) != JPEGSlide->Value()) JPEGEdit->SetValue(JPEGSlide->Value());
}

// Bound to the smoothing edit too: it always reads the quality edit, so a
// smoothing change never moves the quality slider.
void TOutputFormatOptions::JPEGEditChange(TObject*) {
  // The edit holds a double, so it is rounded before being compared with the slider's integer.
  const int32_t v = int32_t(Round(JPEGEdit->Value()));
  if (JPEGSlide->Value() != v) JPEGSlide->SetValue(v);
}

void TOutputFormatOptions::JPEGSlideMouseEnter(TObject*) { SafeFocus(JPEGSlide); }

void TOutputFormatOptions::JPEGSlideMouseWheelDown(TObject*, TShiftState, TPoint, bool& Handled) {
  // Turning the wheel down raises the value by 1, and turning it up lowers it. Handled stops any
  // further wheel processing.
  JPEGSlide->SetValue(JPEGSlide->Value() + 1);
  Handled = true;
}

void TOutputFormatOptions::JPEGSlideMouseWheelUp(TObject*, TShiftState, TPoint, bool& Handled) {
  JPEGSlide->SetValue(JPEGSlide->Value() - 1);
  Handled = true;
}

void TOutputFormatOptions::JPEG2000SlideChange(TObject*) {
  // Same guard as the JPEG pair: only a real difference is written across, so a change settles
  // after one round trip.
  if (Round(JPEG2000Edit->Value()) != JPEG2000Slide->Value()) JPEG2000Edit->SetValue(JPEG2000Slide->Value());
}

void TOutputFormatOptions::JPEG2000EditChange(TObject*) {
  const int32_t v = int32_t(Round(JPEG2000Edit->Value()));
  if (JPEG2000Slide->Value() != v) JPEG2000Slide->SetValue(v);
}

void TOutputFormatOptions::JPEG2000SlideMouseEnter(TObject*) { SafeFocus(JPEG2000Slide); }

void TOutputFormatOptions::JPEG2000SlideMouseWheelDown(TObject*, TShiftState, TPoint, bool& Handled) {
  // One wheel event moves the rate by 100, the gap between two tick labels.
  JPEG2000Slide->SetValue(JPEG2000Slide->Value() + 100);
  Handled = true;
}

void TOutputFormatOptions::JPEG2000SlideMouseWheelUp(TObject*, TShiftState, TPoint, bool& Handled) {
  JPEG2000Slide->SetValue(JPEG2000Slide->Value() - 100);
  Handled = true;
}

void TOutputFormatOptions::PickPanelColor(TPanel* Panel) {
  Guarded([&] {
    // Guarded captures Panel by reference. Cancelling the colour dialog leaves the panel's colour,
    // and so the stored colour, as it was.
    ColorDialog1->SetColor(Panel->Color());
    if (ColorDialog1->Execute()) Panel->SetColor(ColorDialog1->Color());
  });
}

void TOutputFormatOptions::GifTransparentColorClick(TObject*) {
  // While the box is unchecked the panel is hidden and a click on it does nothing.
  if (ChkGIFTransparent->Checked()) PickPanelColor(GifTransparentColor);
}

void TOutputFormatOptions::PNGBackgroundColorClick(TObject*) { PickPanelColor(PNGBackgroundColor); }

void TOutputFormatOptions::ChkGIFTransparentClick(TObject*) {
  // Reads the box rather than Sender, so it can be called with any argument, as LoadFromParas and
  // the reset do.
  LabelTransparentColor->SetVisible(ChkGIFTransparent->Checked());
  GifTransparentColor->SetVisible(ChkGIFTransparent->Checked());
}

// The fax compressions take no photometric choice.
void TOutputFormatOptions::TIFFCommpress0Click(TObject*) {
  // c is the first checked radio, or -1 when none is checked, as after loading a compression value
  // with no radio.
  int32_t c = -1;
  for (int32_t i = 0; i < 7 && c < 0; ++i)
    if (TIFFCommpress[i]->Checked()) c = i;
  // Indices 0 to 3 (None, LZW, JPEG, PACKBITS) keep the photometric row. Indices 4 to 6 and -1
  // hide it; for example, G4FAX at index 6 hides it.
  const bool photometric = c >= 0 && c <= 3;
  Label35->SetVisible(photometric);
  TIFFPhotometric->SetVisible(photometric);
}
