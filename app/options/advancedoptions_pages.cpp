// What the pages show for the current choices, and their quick inputs:
// preset sizes, reset buttons, colour and font choosers, alignment, the
// text-variable menu and the watermark file.
#include <initializer_list>

#include "app/input/stringcollection.h"
#include "app/batch/pipeline.h"
#include "app/options/advancedoptions.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "imaging/views/dialogs/ieopensavedlg.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/dialogs_color.h"
#include "platform/vcl/dialogs_file.h"
#include "platform/vcl/dialogs_font.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/slider.h"

namespace {

// Sets one visibility on every listed control. The handlers below call it once per group with a
// combined condition, so a group hides as soon as any box it depends on is off. A hidden control
// keeps its value.
void ShowAll(bool Visible, std::initializer_list<TControl*> Controls) {
  for (TControl* c : Controls) c->SetVisible(Visible);
}

// The watermark chooser's filter, as '|'-separated pairs of a description and its patterns. The
// first pair gathers the extensions that the later pairs list one format at a time, so a format
// added to one must be added to the other.
constexpr const char* kWatermarkFilter =
    "All Formats|*.jpg;*.jpe;*.jpeg;*.bmp;*.gif;*.tif;*.tiff;*.cur;*.ico;*.png;*.pcx;*.jp2;*.j2k;*.tga;*.ppm;*.pgm;"
    "*.pbm;*.pxm;*.wmf;*.psd;*.crw;*.nef;*.cr2;*.orf;*.raf;*.dng;*.mrw;*.pef;*.srf|BMP Format (*.bmp)|*.bmp|CUR Format "
    "(*.cur)|*.cur|"
    "GIF Format (*.gif)|*.gif|ICO Format (*.ico)|*.ico|JPEG Format (*.jpg;*.jpeg;*.jpe)|*.jpg;*.jpeg;*.jpe|"
    "JPEG2000 Format (*.jp2;*.j2k)|*.jp2;*.j2k|PCX Format (*.pcx)|*.pcx|PNG Format (*.png)|*.png|"
    "PPM Format (*.ppm;*.pgm;*.pbm;*.pxm)|*.ppm;*.pgm;*.pbm;*.pxm|PSD Format (*.psd)|*.psd|TGA Format (*.tga)|*.tga|"
    "TIFF Format (*.tif;*.tiff)|*.tif;*.tiff|WMF Format (*.wmf)|*.wmf|"
    "Camera RAW (*.crw;*.cr2;*.dng;*.mrw;*.nef;*.orf;*.pef;*.raf;*.srf)|*.crw;*.cr2;*.dng;*.mrw;*.nef;*.orf;*.pef;"
    "*.raf;*.srf";

}  // namespace

// ---- Visibility ----------------------------------------------------------------------------

void TAdvancedOptionsWindow::SetTabImage(TbsSkinTabSheet* Page, bool On) { Page->SetImageIndex(On ? 1 : 0); }

// Each group's flag combines the apply box with the way of sizing chosen. With resize on and In
// percentage chosen, pixels and side are false, so width, height and their presets hide while the
// percentage edit and its preset list show. With resize off every group hides.
void TAdvancedOptionsWindow::ChkApplyResizeClick(TObject*) {
  const bool r = ChkApplyResize->Checked(), pixels = r && ChkInPixel->Checked();
  const bool percent = r && ChkInPercentage->Checked(), side = r && ChkSmartResize->Checked();
  SetTabImage(ResizePage, r);
  ShowAll(r, {ChkInPixel, ChkInPercentage, ChkSmartResize, Label[3], ResizeFilterList});
  ShowAll(pixels, {Label[1], ResizeWidth, Label[2], ResizeHeight, StandardSize, ResizeChkAspect, ResizeChkSwitchWH});
  // The nested smart-cropping and larger boxes test the apply and pixel boxes themselves, so their
  // handlers are run here to follow this change as well.
  ResizeChkAspectClick(nullptr);
  ResizeChkSmartCroppingClick(nullptr);
  ShowAll(percent, {Label[28], ResizePercentage, Label[29], StandardPercentage});
  ShowAll(side, {Label[30], SmartNo, Label[31], SmartSize, SmartStandardSize, Label[32], Label[33]});
  // The adjust-before-resize box sits among the effects controls, and the effects handler shows or
  // hides it. Here it is only enabled or disabled: it stays in place but cannot change while
  // resizing is off.
  ChkAdjustBeforeResize->SetEnabled(r);
}

// Shown only when apply, pixels and aspect are all checked; its check is kept while it is hidden.
void TAdvancedOptionsWindow::ResizeChkAspectClick(TObject*) {
  ResizeChkSmartCropping->SetVisible(ChkApplyResize->Checked() && ChkInPixel->Checked() && ResizeChkAspect->Checked());
}

// Reads the smart-cropping box's check, not its visibility, so a checked but hidden smart-cropping
// box still hides Larger.
void TAdvancedOptionsWindow::ResizeChkSmartCroppingClick(TObject*) {
  ResizeChkLarger->SetVisible(ChkApplyResize->Checked() && ChkInPixel->Checked() && !ResizeChkSmartCropping->Checked());
}

void TAdvancedOptionsWindow::ChkApplyFlipClick(TObject*) {
  const bool f = ChkApplyFlip->Checked();
  SetTabImage(FlipPage, f);
  ShowAll(f, {ChkFlipH, ChkFlipV, ChkRotate, ImageH, ImageV});
  ShowAll(f && ChkRotate->Checked(), {Chk90, Chk180, Chk270, Image_90, Image90, Image180});
}

// The turn group also needs the apply box, so the whole page is worked out again.
void TAdvancedOptionsWindow::ChkRotateClick(TObject* Sender) { ChkApplyFlipClick(Sender); }

void TAdvancedOptionsWindow::ChkApplyCropClick(TObject*) {
  const bool c = ChkApplyCrop->Checked();
  SetTabImage(CropPage, c);
  ShowAll(c, {ChkCropInPixels, ChkCropInPaper, ChkCropInRatio, Label[6], Label[7], Label[4], CropChkSwitchWH,
              CropLossless});
  ShowAll(c && ChkCropInPixels->Checked(), {CropW, CropH, CropUseXY, StandardSize2});
  // Reads CropUseXY's visibility, set just above. The corner fields therefore hide with it when
  // crop is off or not in pixels, even while use XY stays checked.
  ShowAll(CropUseXY->Visible() && CropUseXY->Checked(), {CropX, CropY, Label[52], Label[53]});
  ShowAll(c && ChkCropInPaper->Checked(), {CropPW, CropPH, CropUnit});
  ShowAll(c && ChkCropInRatio->Checked(), {CropRW, CropRH});
  // Label[4] stands between the two size fields: ':' between the parts of a ratio such as 16 : 9,
  // 'x' between a width and a height.
  Label[4]->SetCaption(ChkCropInRatio->Checked() ? ":" : "x");
}

void TAdvancedOptionsWindow::ChkApplyReCanvasClick(TObject* Sender) {
  const bool v = ChkApplyReCanvas->Checked();
  SetTabImage(CanvasPage, v);
  ShowAll(v, {Label[8], Label[9], Label[10], ReCanvasBackgroundColor, ChkCanvasPixels, ChkCanvasPercentage, ChkExpand,
              ChkPortrait});
  // The size fields depend on the apply box too, so their handler runs after the page's own
  // controls are set.
  ChkCanvasPixelsClick(Sender);
}

// Pixels chooses between the absolute pair ReCanvasW/ReCanvasH and the second pair with Label[34]
// and Label[35]. The size preset list shows only in pixels without expand, and the alignment lists
// show only with expand.
void TAdvancedOptionsWindow::ChkCanvasPixelsClick(TObject*) {
  const bool v = ChkApplyReCanvas->Checked(), pixels = ChkCanvasPixels->Checked(), expand = ChkExpand->Checked();
  ShowAll(v && pixels, {ReCanvasW, ReCanvasH});
  ShowAll(v && pixels && !expand, {StandardSize3});
  ShowAll(v && !pixels, {ReCanvasW2, ReCanvasH2, Label[34], Label[35]});
  ShowAll(v && expand, {CanWAlign, CanHAlign});
  // With expand the two size captions become strings 18 and 19 of the collection; without it they
  // are 16 and 17.
  Label[8]->SetCaption(MyStringCollection->S(expand ? 18 : 16));
  Label[9]->SetCaption(MyStringCollection->S(expand ? 19 : 17));
}

void TAdvancedOptionsWindow::ChkApplyColorDepthClick(TObject*) {
  const bool d = ChkApplyColorDepth->Checked();
  SetTabImage(DepthPage, d);
  ShowAll(d,
          {ChkColor167, ChkColor256, ChkColor128, ChkColor64, ChkColor32, ChkColor16, ChkColor8, ChkColor4, ChkColor2});
}

void TAdvancedOptionsWindow::ChkApplyColorEffectsClick(TObject*) {
  const bool e = ChkApplyColorEffects->Checked();
  SetTabImage(EffectsPage, e);
  // Labels 11 through 20 are shown and hidden as one block together with the page's edits.
  for (int32_t i = 11; i <= 20; ++i) Label[i]->SetVisible(e);
  ShowAll(e,
          {BrightEdit, ContrastEdit, GammaEdit, HueEdit, SaturationEdit, LightnessEdit, RedEdit, GreenEdit, BlueEdit,
           SharpEdit, ChkGrayScale, ChkNegative, ChkSepia, ChkAdjustBeforeResize, BntEffectsReset, BntEffectsPreview});
  // The reset buttons also depend on each edit's value, so they are worked out separately instead
  // of shown with the rest.
  UpdateResetButtons();
}

void TAdvancedOptionsWindow::ChkApplyDPIClick(TObject*) {
  const bool p = ChkApplyDPI->Checked();
  SetTabImage(DPIPage, p);
  ShowAll(p, {Label[36], DPIX, Label[37], DPIY});
}

void TAdvancedOptionsWindow::ChkApplyTextClick(TObject*) {
  const bool t = ChkApplyText->Checked();
  SetTabImage(TextPage, t);
  ShowAll(t, {MemoText,
              BntLeft,
              BntCenter,
              BntRight,
              TextInsertVariable,
              Label[22],
              TextPositionList,
              ChkTextShadow,
              TextColor,
              Label[23],
              TextX,
              TextY,
              ChkTextUseBackGround,
              BntTextFont,
              FontStyleLabel,
              Label[25],
              TextTransparentSlide,
              TextTransparentEdit,
              TextPanel,
              ImgView1});
  // Background colour and rounded corners need the background box as well as the apply box.
  ShowAll(t && ChkTextUseBackGround->Checked(), {TextBackground, ChkTextRound});
}

void TAdvancedOptionsWindow::ChkTextUseBackGroundClick(TObject*) {
  ShowAll(ChkApplyText->Checked() && ChkTextUseBackGround->Checked(), {TextBackground, ChkTextRound});
  SampleChanged(TextPage);
}

void TAdvancedOptionsWindow::ChkApplyWatermarkClick(TObject*) {
  const bool w = ChkApplyWatermark->Checked();
  SetTabImage(WatermarkPage, w);
  ShowAll(w, {BntWaterFN, ImageFileName, Label[5], Label[21], WaterPositionList, ChkWaterBackGround, ChkWaterShadow,
              Label[27], WaterTransparentSlide, WaterTransparentEdit, Label[26], WaterX, WaterY, WaterPanel, ImgView2});
  ShowAll(w && ChkWaterBackGround->Checked(), {ChkWaterRound});
  // Switching the watermark on with no name, or a name of spaces only, takes the default logo. Any
  // other name, even of a missing file, is left as it is.
  if (w && Trim(ImageFileName->Text()).empty()) UseDefaultWatermark();
  SampleChanged(WatermarkPage);
}

void TAdvancedOptionsWindow::ChkWaterBackGroundClick(TObject*) {
  ChkWaterRound->SetVisible(ChkApplyWatermark->Checked() && ChkWaterBackGround->Checked());
  SampleChanged(WatermarkPage);
}

void TAdvancedOptionsWindow::ChkApplyBorderClick(TObject*) {
  const bool b = ChkApplyBorder->Checked();
  SetTabImage(ShadowPage, b);
  ShowAll(b, {Frame1, Frame2, Frame3, InFrame, BorderShadow, BntReset2});
  // Each frame's width and colour need that frame's own box as well as the apply box. The inner
  // frame and the shadow have larger groups of their own.
  ShowAll(b && Frame1->Checked(), {Label[41], F1W, Label[42], F1C});
  ShowAll(b && Frame2->Checked(), {Label[43], F2W, Label[44], F2C});
  ShowAll(b && Frame3->Checked(), {Label[45], F3W, Label[46], F3C});
  ShowAll(b && InFrame->Checked(),
          {Label[49], InFD, Label[47], InFW, Label[48], InFC, Label[51], InFFC, Label[50], InFO});
  ShowAll(b && BorderShadow->Checked(),
          {Label[24], RadiusEdit, Label[38], DepthEdit, Label[39], ShadowBK, Label[40], ShadowColor});
  SampleChanged(ShadowPage);
  // Img3 follows the apply box only, after the sample has been told that it changed.
  Img3->SetVisible(b);
}

// Recomputes the whole border page, since every group's visibility also needs the apply box.
void TAdvancedOptionsWindow::Frame1Click(TObject* Sender) { ChkApplyBorderClick(Sender); }

// ---- Colour adjustments ----------------------------------------------------------------------

namespace {
// The neutral value of each adjustment edit, by its reset button's Tag.
constexpr double kNeutral[11] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
}  // namespace

// kNeutral and edits are indexed like the reset buttons R[1..10], with slot 0 unused. Gamma, slot
// 3, is neutral at 1 and the others at 0. A button shows when the page is on and its edit differs
// exactly from neutral: gamma 1.01 shows R[3], and 1.00 hides it.
void TAdvancedOptionsWindow::UpdateResetButtons() {
  TbsSkinSpinEdit* edits[11] = {nullptr,       BrightEdit, ContrastEdit, GammaEdit, HueEdit,  SaturationEdit,
                                LightnessEdit, RedEdit,    GreenEdit,    BlueEdit,  SharpEdit};
  const bool e = ChkApplyColorEffects->Checked();
  for (int32_t i = 1; i <= 10; ++i) R[i]->SetVisible(e && edits[i]->Value() != kNeutral[i]);
}

// Re-evaluates all ten buttons, not only the brightness one.
void TAdvancedOptionsWindow::BrightEditChange(TObject*) { UpdateResetButtons(); }

// The sender's Tag picks the edit, so each reset button's Tag must equal its index in R: Tag 10
// sets SharpEdit back to 0. A sender that is not a component, or a Tag outside 1 to 10, changes
// nothing.
void TAdvancedOptionsWindow::R1Click(TObject* Sender) {
  auto* button = dynamic_cast<TComponent*>(Sender);
  TbsSkinSpinEdit* edits[11] = {nullptr,       BrightEdit, ContrastEdit, GammaEdit, HueEdit,  SaturationEdit,
                                LightnessEdit, RedEdit,    GreenEdit,    BlueEdit,  SharpEdit};
  const intptr_t tag = button != nullptr ? button->Tag() : 0;
  if (tag >= 1 && tag <= 10) edits[tag]->SetValue(kNeutral[tag]);
}

void TAdvancedOptionsWindow::BntEffectsResetClick(TObject*) {
  // Passes each reset button as the sender, so the same Tag lookup resets all ten edits. The three
  // filter boxes are then cleared.
  for (int32_t i = 1; i <= 10; ++i) R1Click(R[i]);
  for (TbsSkinCheckRadioBox* b : {ChkGrayScale, ChkNegative, ChkSepia}) b->SetChecked(false);
}

// ---- Preset lists ----------------------------------------------------------------------------

// Item 0 is a placeholder; the list shows it again after every choice, which
// runs this handler once more with nothing to do.
void TAdvancedOptionsWindow::ApplySizePreset(TbsSkinComboBox* List, TbsSkinSpinEdit* W, TbsSkinSpinEdit* H) {
  const int32_t index = List->ItemIndex();
  // -1 (nothing chosen) and 0 (the placeholder) return at once.
  if (index <= 0) return;
  if (index == List->Items()->Count() - 1) {
    W->SetValue(Screen->Width());
    H->SetValue(Screen->Height());
  } else if (const String item = List->Items()->Strings(index); item.find('x') != String::npos) {
    const size_t x = item.find('x');
    W->SetValue(StrToIntDef(Trim(item.substr(0, x)), 800));
    H->SetValue(StrToIntDef(Trim(item.substr(x + 1, 10)), 600));
  }
  // Showing the placeholder again means that picking the same preset twice still fires a change.
  List->SetItemIndex(0);
}

void TAdvancedOptionsWindow::StandardSizeChange(TObject*) { ApplySizePreset(StandardSize, ResizeWidth, ResizeHeight); }

void TAdvancedOptionsWindow::StandardSize2Change(TObject*) { ApplySizePreset(StandardSize2, CropW, CropH); }

void TAdvancedOptionsWindow::StandardSize3Change(TObject*) { ApplySizePreset(StandardSize3, ReCanvasW, ReCanvasH); }

void TAdvancedOptionsWindow::StandardPercentageChange(TObject*) {
  const int32_t index = StandardPercentage->ItemIndex();
  if (index <= 0) return;
  // Items 1 to 8 map to this table by position, so '300 %' at item 6 gives 300. Slot 0 is never
  // read, and items past 8 only bring the placeholder back.
  const int32_t percent[] = {0, 25, 50, 150, 200, 250, 300, 400, 500};
  if (index <= 8) ResizePercentage->SetValue(percent[index]);
  StandardPercentage->SetItemIndex(0);
}

void TAdvancedOptionsWindow::SmartStandardSizeChange(TObject*) {
  const int32_t index = SmartStandardSize->ItemIndex(), count = SmartStandardSize->Items()->Count();
  if (index <= 0) return;
  // The last two items stand for the screen's width and height; the others are single numbers,
  // with 800 when unreadable. On a 1600 by 900 screen 'Screen height' gives 900, and '768' gives
  // 768.
  if (index == count - 2)
    SmartSize->SetValue(Screen->Width());
  else if (index == count - 1)
    SmartSize->SetValue(Screen->Height());
  else
    SmartSize->SetValue(StrToIntDef(Trim(SmartStandardSize->Items()->Strings(index)), 800));
  SmartStandardSize->SetItemIndex(0);
}

// ---- Colours, font and alignment ----------------------------------------------------------------

void TAdvancedOptionsWindow::PickPanelColor(TPanel* Panel) {
  // The dialog opens on the panel's colour, and a cancel leaves the panel unchanged. Tag 1 marks
  // the text sample changed and Tag 2 the border sample; any other tag only recolours the panel.
  ColorDialog1->SetColor(Panel->Color());
  if (!ColorDialog1->Execute()) return;
  Panel->SetColor(ColorDialog1->Color());
  if (Panel->Tag() == 1) SampleChanged(TextPage);
  if (Panel->Tag() == 2) SampleChanged(ShadowPage);
}

void TAdvancedOptionsWindow::TextColorClick(TObject* Sender) {
  // Works on whichever panel sent the click; any other sender is ignored.
  if (auto* panel = dynamic_cast<TPanel*>(Sender)) Guarded([&] { PickPanelColor(panel); });
}

void TAdvancedOptionsWindow::BntTextFontClick(TObject*) {
  Guarded([this] {
    // The text colour is kept in the TextColor panel, not in MemoText1's font. It is copied into
    // the dialog's font before the dialog opens and back to the panel after OK.
    TextFontDialog->SetFont(MemoText1->Font());
    TextFontDialog->Font()->SetColor(TextColor->Color());
    if (!TextFontDialog->Execute()) return;
    MemoText1->Font()->Assign(TextFontDialog->Font());
    TextColor->SetColor(TextFontDialog->Font()->Color());
    SetFontAntialiased(MemoText1->Font());
    ShowFontName();
    SampleChanged(TextPage);
  });
}

// " Name,Size" and the styles the font has.
void TAdvancedOptionsWindow::ShowFontName() {
  const TFont* f = MemoText1->Font();
  // Size is the point size. A bold italic Arial 12 reads ' Arial,12, Bold, Italic', with the
  // styles always in this fixed order.
  String text = " " + f->Name() + "," + std::to_string(f->Size());
  const std::pair<TFontStyle, const char*> styles[] = {{TFontStyle::fsBold, ", Bold"},
                                                       {TFontStyle::fsItalic, ", Italic"},
                                                       {TFontStyle::fsUnderline, ", Underline"},
                                                       {TFontStyle::fsStrikeOut, ", StrikeOut"}};
  for (const auto& [style, name] : styles)
    if (f->Style().Contains(style)) text += name;
  FontStyleLabel->SetCaption(text);
}

void TAdvancedOptionsWindow::BntLeftClick(TObject*) {
  MemoText->SetAlignment(TAlignment::taLeftJustify);
  SampleChanged(TextPage);
}

void TAdvancedOptionsWindow::BntCenterClick(TObject*) {
  MemoText->SetAlignment(TAlignment::taCenter);
  SampleChanged(TextPage);
}

void TAdvancedOptionsWindow::BntRightClick(TObject*) {
  MemoText->SetAlignment(TAlignment::taRightJustify);
  SampleChanged(TextPage);
}

// ---- Text variables ------------------------------------------------------------------------------

void TAdvancedOptionsWindow::SetVariableTexts() {
  // Slot i+1 of MyStringCollection2 holds captions[i]. BuildVariableMenu picks captions by these
  // slot numbers, so order and count must stay in step with it. Captions without '($' are submenu
  // headers and insert nothing.
  const char* captions[] = {
      "Sequence number ($SN)",
      "Image width ($A)",
      "Image height ($B)",
      "File name",
      "With extension ($C1)",
      "Without extension ($C2)",
      "Path ($C3)",
      "File time",
      "Date and time ($D1)",
      "Year ($D2)",
      "Month ($D3)",
      "Day ($D4)",
      "Hour ($D5)",
      "Minute ($D6)",
      "Second ($D7)",
      "EXIF camera make ($E)",
      "EXIF camera model ($F)",
      "EXIF software ($G)",
      "EXIF time",
      "Date and time ($H1)",
      "Year ($H2)",
      "Month ($H3)",
      "Day ($H4)",
      "Hour ($H5)",
      "Minute ($H6)",
      "Second ($H7)",
      "JPEG comment ($I)",
      "EXIF exposure time ($J)",
      "EXIF exposure program ($K)",
      "EXIF exposure compensation ($L)",
      "EXIF aperture ($M)",
      "EXIF maximum aperture ($N)",
      "EXIF ISO speed ($O)",
      "EXIF flash ($P)",
      "EXIF focal length ($Q)",
      "EXIF 35 mm equivalent focal length ($R)",
      "EXIF metering mode ($S)",
  };
  for (int32_t i = 0; i < 37; ++i) MyStringCollection2->SetS(i + 1, captions[i]);
}

// Headers of submenus (file name, file time, EXIF time) take no click; the
// separators are "-".
void TAdvancedOptionsWindow::BuildVariableMenu(TPopupMenu* Menu, bool SequenceNumber, const TNotifyEvent& OnClick) {
  // Adds one item under Parent. Only clickable items get OnClick, so headers and separators do
  // nothing when chosen.
  auto item = [&](TMenuItem* Parent, const String& Caption, bool Clicks) {
    auto* m = new TMenuItem(Menu);
    m->SetCaption(Caption);
    if (Clicks) m->OnClick = OnClick;
    Parent->Add(m);
    return m;
  };
  auto items = [&](TMenuItem* Parent, int32_t First, int32_t Last) {
    for (int32_t i = First; i <= Last; ++i) item(Parent, MyStringCollection2->S(i), true);
  };
  TMenuItem* root = Menu->Items();
  // Slot 1, the sequence number, and its separator come only when asked for.
  if (SequenceNumber) {
    items(root, 1, 1);
    item(root, "-", false);
  }
  items(root, 2, 3);
  // Slot 4 heads the file-name submenu of slots 5 to 7, slot 8 the file-time one of 9 to 15, and
  // slot 19 the EXIF-time one of 20 to 26. Without the sequence number the menu has 33 clickable
  // items.
  items(item(root, MyStringCollection2->S(4), false), 5, 7);
  items(item(root, MyStringCollection2->S(8), false), 9, 15);
  item(root, "-", false);
  items(root, 16, 18);
  items(item(root, MyStringCollection2->S(19), false), 20, 26);
  items(root, 27, 37);
}

void TAdvancedOptionsWindow::TextInsertVariableClick(TObject*) {
  TPoint p{};
  GetCursorPos(&p);
  // Pops up at the mouse pointer, using the screen coordinates GetCursorPos gives.
  FVariableMenu->Popup(p.X, p.Y);
}

// The token is the caption's tail from "($": "($A)" when ")" follows one
// letter, else five characters as "($C1)".
void TAdvancedOptionsWindow::InsertVariableToken(TMenuItem* Item) {
  if (Item == nullptr) return;
  const String caption = Item->Caption();
  const size_t at = caption.find("($");
  // Headers and separators have no '($' and stop here.
  if (at == String::npos) return;
  // In 'Image width ($A)' the character three past '($' is ')', giving the four characters '($A)'.
  // In '($H1)' or '($SN)' it is not, giving five.
  const size_t length = at + 3 < caption.size() && caption[at + 3] == ')' ? 4 : 5;
  // The token replaces the memo's selection: 'Taken on DATE here' with DATE selected becomes
  // 'Taken on ($H1) here'.
  MemoText->SetSelText(caption.substr(at, length));
  SampleChanged(TextPage);
}

// ---- Watermark file ------------------------------------------------------------------------------

void TAdvancedOptionsWindow::BntWaterFNClick(TObject*) {
  Guarded([this] {
    auto* dialog = new TOpenImgDialog(this);
    // Deletes the dialog on every way out, including the early returns below.
    auto release = ScopeExit([dialog] { delete dialog; });
    dialog->SetAutoSetFilter(false);
    dialog->SetFilter(kWatermarkFilter);
    TOpenOptions options = dialog->Options();
    // ofNoChangeDir keeps the program's current folder where it was once the chooser closes.
    options.Include(TOpenOption::ofNoChangeDir);
    dialog->SetOptions(options);
    // The watermark's folder is stored with the options: the chooser starts
    // there after a restart too, not in the home folder.
    const String folder = ExtractFileDir(Trim(ImageFileName->Text()));
    if (!folder.empty() && DirectoryExists(folder)) dialog->SetInitialDir(folder);
    if (!dialog->Execute()) return;
    const String path = dialog->FileName();
    // A file that is no picture is refused: the one chosen before stays.
    if (FastFileExists(path) && !IsReadablePicture(path)) return ShowFileError(23, path);
    // A path that does not exist changes nothing here. A new file puts the watermark back at
    // offset 0, 0.
    if (FastFileExists(path)) {
      ImageFileName->SetText(path);
      WaterX->SetValue(0);
      WaterY->SetValue(0);
    }
    SampleChanged(WatermarkPage);
  });
}

void TAdvancedOptionsWindow::UseDefaultWatermark() {
  // The logo is CVLogo.png beside the program. With no program folder, or no such file, nothing
  // changes and the name field stays as it was.
  const String logo = IncludeTrailingPathDelimiter(FProgramFolder) + "CVLogo.png";
  if (FProgramFolder.empty() || !FastFileExists(logo)) return;
  ImageFileName->SetText(logo);
  WaterX->SetValue(0);
  WaterY->SetValue(0);
  SampleChanged(WatermarkPage);
}
