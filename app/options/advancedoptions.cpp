/*
 * Builds the advanced-options window and runs its edit cycle over the live options it is given.
 * The constructor builds the frame, pages and buttons, hooks each control's event to a handler,
 * and ends with FormCreate. Each FormShow loads the options into the controls through the shared
 * binding table. OK runs FailedCheck's checks in page order, and only when all pass are the
 * controls stored back. The file also keeps the one registration for the colour-adjustments
 * preview and registers this window as the convert tab's advanced-options factory.
 */
#include "app/options/advancedoptions.h"

#include <iterator>
#include <utility>

#include "app/batch/pipeline.h"
#include "app/input/inputtabbase.h"
#include "app/input/inputtree.h"
#include "app/input/stringcollection.h"
#include "app/main/mainservices.h"
#include "app/main/optionbinding.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "app/settings/optionsdata.h"
#include "app/settings/settingsstore.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scopeguard.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/slider.h"
#include "skin/engine/form/skinform.h"

namespace {

// The preview window's maker and its refresh signal. Either may be empty, and each use below tests
// it first.
struct TAdjustmentsPreviewRegistration {
  TAdjustmentsPreviewFactory Make;
  std::function<void(TForm*)> FlagRefresh;
};

// A function-local static, made on first use, so a registration can come before any window exists.
// There is one per program.
TAdjustmentsPreviewRegistration& AdjustmentsPreview() {
  static TAdjustmentsPreviewRegistration registration;
  return registration;
}

// A spin edit's value as the integer property stores it (halves to even).
int32_t IntOf(const TbsSkinSpinEdit* Edit) { return int32_t(Round(Edit->Value())); }
// Goes by the rounded value, so 0.5 rounds to 0 and fails, while 1.5 rounds to 2 and passes.
bool Positive(const TbsSkinSpinEdit* Edit) { return IntOf(Edit) > 0; }

}  // namespace

// Replaces both callbacks together; a later call overrides the earlier one.
void RegisterAdjustmentsPreview(TAdjustmentsPreviewFactory Factory, std::function<void(TForm*)> FlagRefresh) {
  AdjustmentsPreview() = {std::move(Factory), std::move(FlagRefresh)};
}

// The Bind steps dereference controls the Build steps made, so they must come after them. The
// client size is 4 short here; FormShow sets the full kClientWidth by kClientHeight.
TAdvancedOptionsWindow::TAdvancedOptionsWindow(TComponent* AOwner, TOptionsInfo& Options, TbsSkinData* SkinData,
                                               TInputTabBase* Tab)
    : TForm(AOwner), FOptions(&Options), FTab(Tab) {
  SetName("AdvancedOptionsWindow");
  SetCaption("Advanced properties");
  SetBorderStyle(TBorderStyle::bsDialog);
  SetBorderIcons(TBorderIcons{});
  SetKeyPreview(true);
  Font()->SetName("Arial");
  Font()->SetSize(8);
  SetClientWidth(kClientWidth - 4);
  SetClientHeight(kClientHeight - 4);
  // With an owner that is not the main window, the program folder stays empty until
  // SetProgramFolder.
  if (auto* main = dynamic_cast<IMainServices*>(AOwner)) FProgramFolder = main->ProgramFolder();
  BuildFrame(SkinData);
  BuildImages();
  SetTexts();
  BuildPages();
  BuildButtons();
  BindResizeAndCrop();
  BindCanvasAndEffects();
  BindTextAndWatermark();
  BindBorder();
  BindLayers();
  OnShow = [this](TObject* S) { FormShow(S); };
  OnClose = [this](TObject* S, TCloseAction& A) { FormClose(S, A); };
  OnKeyDown = [this](TObject* S, uint16_t& K, TShiftState Sh) { FormKeyDown(S, K, Sh); };
  Pages->OnChange = [this](TObject* S) { PagesChange(S); };
  // Runs after every event is hooked up and every page is built, since it refreshes the page
  // control's tab size.
  FormCreate();
}

// The layer bitmaps, the variable menu, the preview button's look; the
// window is ready even when one of these failed.
void TAdvancedOptionsWindow::FormCreate() {
  // Each failure is contained by Guarded, so FReady below is set even when the menu could not be
  // built.
  Guarded([this] {
    FVariableMenu = new TPopupMenu(this);
    FVariableMenu->SetAutoHotkeys(TMenuAutoFlag::maManual);
    // False: the menu offers no sequence number. Each item's click passes that item to
    // InsertVariableToken.
    BuildVariableMenu(FVariableMenu, false, [this](TObject* S) { InsertVariableToken(dynamic_cast<TMenuItem*>(S)); });
    Pages->UpdateTabSize();
  });
  FReady = true;
}

// The main window frees its components after the settings, so nothing here
// touches the options or the tab.
TAdvancedOptionsWindow::~TAdvancedOptionsWindow() = default;

int32_t TAdvancedOptionsWindow::ActivePageIndex() const { return Pages->ActivePageIndex(); }

void TAdvancedOptionsWindow::SetActivePageIndex(int32_t Index) {
  // An index outside 0..kPageCount-1 is ignored, so 10 leaves the page as it is.
  if (Index >= 0 && Index < kPageCount) Pages->SetActivePageIndex(Index);
}

void TAdvancedOptionsWindow::SetTexts() {
  const char* messages[] = {
      "The new size must be greater than 0.",
      "The percentage must be greater than 0.",
      "The number of pixels must be greater than 0.",
      "Choose a flip or a rotation on the Rotate page.",
      "The crop width and height must be greater than 0.",
      "The canvas width and height must be greater than 0.",
      "The DPI must be greater than 0.",
      "There is no text to add.",
      "The watermark image file does not exist.",
      "The file %1% exists. Replace it?",
      "The file %1% cannot be read; it may be damaged.",
      "The file %1% does not exist.",
      "The input list is empty: there is no image to preview.",
      "ccf",
      "Converter Configuration File (*.ccf)|*.ccf",
      "New canvas width:",
      "New canvas height:",
      "Horizontal expansion:",
      "Vertical expansion:",
      "The options could not be saved to %1%.\n%2%",
      "The size on the %1% page, %2% x %3% pixels, is larger than any picture can be.\nA picture holds at most 2 "
      "GB, about %4% x %4% pixels.",
      "The crop on the %1% page starts at %2%, %3%, outside any picture.",
      "The watermark file %1% is not a readable image.",
  };
  // Stored from 1, so messages[0] is S(1). The numbers used elsewhere depend on this order: S(4)
  // is flip, S(9) is a missing watermark, S(13) is an empty input list, and S(21) to S(23) are the
  // size, crop-position and unreadable-watermark messages with %N% arguments.
  for (int32_t i = 0; i < int32_t(std::size(messages)); ++i) MyStringCollection->SetS(i + 1, messages[i]);
  SetVariableTexts();
}

// ---- Binding --------------------------------------------------------------------------

void TAdvancedOptionsWindow::BindResizeAndCrop() {
  // The apply box and the three resize modes share one handler.
  for (TbsSkinCheckRadioBox* b : {ChkApplyResize, ChkInPixel, ChkInPercentage, ChkSmartResize})
    b->OnClick = [this](TObject* S) { ChkApplyResizeClick(S); };
  ResizeChkAspect->OnClick = [this](TObject* S) { ResizeChkAspectClick(S); };
  ResizeChkSmartCropping->OnClick = [this](TObject* S) { ResizeChkSmartCroppingClick(S); };
  StandardSize->OnChange = [this](TObject* S) { StandardSizeChange(S); };
  StandardPercentage->OnChange = [this](TObject* S) { StandardPercentageChange(S); };
  // The smart-resize list reuses the percentage list's handler.
  SmartNo->OnChange = [this](TObject* S) { StandardPercentageChange(S); };
  SmartStandardSize->OnChange = [this](TObject* S) { SmartStandardSizeChange(S); };
  ChkApplyFlip->OnClick = [this](TObject* S) { ChkApplyFlipClick(S); };
  ChkRotate->OnClick = [this](TObject* S) { ChkRotateClick(S); };
  for (TbsSkinCheckRadioBox* b : {ChkApplyCrop, ChkCropInPixels, ChkCropInPaper, ChkCropInRatio, CropUseXY})
    b->OnClick = [this](TObject* S) { ChkApplyCropClick(S); };
  StandardSize2->OnChange = [this](TObject* S) { StandardSize2Change(S); };
  // A crop unit change goes through the same handler as the crop size presets.
  CropUnit->OnChange = [this](TObject* S) { StandardSize2Change(S); };
}

void TAdvancedOptionsWindow::BindCanvasAndEffects() {
  ChkApplyReCanvas->OnClick = [this](TObject* S) { ChkApplyReCanvasClick(S); };
  for (TbsSkinCheckRadioBox* b : {ChkCanvasPixels, ChkCanvasPercentage, ChkExpand})
    b->OnClick = [this](TObject* S) { ChkCanvasPixelsClick(S); };
  for (TbsSkinComboBox* c : {StandardSize3, CanWAlign, CanHAlign})
    c->OnChange = [this](TObject* S) { StandardSize3Change(S); };
  // Every colour panel goes to TextColorClick, with the clicked panel as Sender.
  ReCanvasBackgroundColor->OnClick = [this](TObject* S) { TextColorClick(S); };
  ChkApplyColorDepth->OnClick = [this](TObject* S) { ChkApplyColorDepthClick(S); };
  ChkApplyColorEffects->OnClick = [this](TObject* S) { ChkApplyColorEffectsClick(S); };
  for (TbsSkinSpinEdit* e : {BrightEdit, ContrastEdit, GammaEdit, HueEdit, SaturationEdit, LightnessEdit, RedEdit,
                             GreenEdit, BlueEdit, SharpEdit})
    e->OnChange = [this](TObject* S) { BrightEditChange(S); };
  // R[0] is unused; the buttons are R[1] to R[10].
  for (int32_t i = 1; i <= 10; ++i) R[i]->OnClick = [this](TObject* S) { R1Click(S); };
  BntEffectsReset->OnClick = [this](TObject* S) { BntEffectsResetClick(S); };
  BntEffectsPreview->OnClick = [this](TObject* S) { BntEffectsPreviewClick(S); };
  ChkAdjustBeforeResize->OnClick = [this](TObject* S) { ChkAdjustBeforeResizeClick(S); };
  ChkApplyDPI->OnClick = [this](TObject* S) { ChkApplyDPIClick(S); };
}

void TAdvancedOptionsWindow::BindTextAndWatermark() {
  ChkApplyText->OnClick = [this](TObject* S) { ChkApplyTextClick(S); };
  ChkTextUseBackGround->OnClick = [this](TObject* S) { ChkTextUseBackGroundClick(S); };
  for (TPanel* p : {TextColor, TextBackground}) p->OnClick = [this](TObject* S) { TextColorClick(S); };
  BntTextFont->OnClick = [this](TObject* S) { BntTextFontClick(S); };
  BntLeft->OnClick = [this](TObject* S) { BntLeftClick(S); };
  BntCenter->OnClick = [this](TObject* S) { BntCenterClick(S); };
  BntRight->OnClick = [this](TObject* S) { BntRightClick(S); };
  TextInsertVariable->OnClick = [this](TObject* S) { TextInsertVariableClick(S); };
  TextTransparentSlide->OnChange = [this](TObject* S) { TextTransparentSlideChange(S); };
  TextTransparentEdit->OnChange = [this](TObject* S) { TextTransparentEditChange(S); };
  ChkApplyWatermark->OnClick = [this](TObject* S) { ChkApplyWatermarkClick(S); };
  ChkWaterBackGround->OnClick = [this](TObject* S) { ChkWaterBackGroundClick(S); };
  BntWaterFN->OnClick = [this](TObject* S) { BntWaterFNClick(S); };
  WaterTransparentSlide->OnChange = [this](TObject* S) { WaterTransparentSlideChange(S); };
  WaterTransparentEdit->OnChange = [this](TObject* S) { WaterTransparentEditChange(S); };
}

void TAdvancedOptionsWindow::BindBorder() {
  ChkApplyBorder->OnClick = [this](TObject* S) { ChkApplyBorderClick(S); };
  for (TbsSkinCheckRadioBox* b : {Frame1, Frame2, Frame3, InFrame, BorderShadow})
    b->OnClick = [this](TObject* S) { Frame1Click(S); };
  for (TPanel* p : {F1C, F2C, F3C, InFC, InFFC, ShadowBK, ShadowColor})
    p->OnClick = [this](TObject* S) { TextColorClick(S); };
}

// ---- Loading -------------------------------------------------------------------------------

// Loading the live options on a showing changes them: a watermark whose file
// has gone loses its name and is switched off, also when the user then
// cancels, so the conversion never looks for the missing file.
void TAdvancedOptionsWindow::LoadOptions(TOptionsInfo& O) {
  // Set for the whole load, so the handlers that LoadBoundControls fires can tell a load from a
  // user's edit.
  FLoading = true;
  // The previews are drawn once, from the options as loaded, each when its
  // page shows.
  auto finally = ScopeExit([this] {
    // Runs even when the load throws: FLoading is cleared first, then the three samples are marked
    // stale or drawn.
    FLoading = false;
    for (TbsSkinTabSheet* page : {TextPage, WatermarkPage, ShadowPage}) SampleChanged(page);
  });
  Guarded([&] {
    // A watermark file that is gone loses its name and, in the next line, its switch. The live
    // options change here even if the user then cancels.
    if (!FastFileExists(UTF16ToUTF8(O.ImageFilename))) O.ImageFilename.clear();
    if (O.ImageFilename.empty()) O.UseWatermark = false;
    // Throws when a table row names a control this window does not own; Guarded contains it.
    LoadBoundControls(OptionsInfoBindings(), O, *this);
    SetFontAntialiased(MemoText1->Font());
    ShowFontName();
    UpdateResetButtons();
  });
}

// ---- Checking and storing ---------------------------------------------------------------------

bool TAdvancedOptionsWindow::StoreOptions() {
  // When a check fails, nothing is stored and the live options stay as they were.
  if (!ChecksPass()) return false;
  StoreBoundControls(OptionsInfoBindings(), *FOptions, *this);
  return true;
}

bool TAdvancedOptionsWindow::ChecksPass() {
  int32_t page = 0;
  // Page only matters when a message comes back.
  const String message = FailedCheck(page);
  if (message.empty()) return true;
  // The failing page is shown before the box, so the offending control is in view.
  Pages->SetActivePageIndex(page);
  Messager->MessageDlg(message, TMsgDlgType::mtInformation, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
  return false;
}

// Every published property is copied first, so properties without a control keep their live
// values. The controls are then laid over the copy. No check runs.
std::unique_ptr<TOptionsInfo> TAdvancedOptionsWindow::Snapshot() const {
  auto o = std::make_unique<TOptionsInfo>();
  CopyPublished(*o, *FOptions);
  StoreBoundControls(OptionsInfoBindings(), *o, *this);
  return o;
}

String TAdvancedOptionsWindow::FailedCheck(int32_t& Page) const {
  const auto S = [this](int32_t Message) { return MyStringCollection->S(Message); };
  // Worked out once: 0 passes, while 1 to 3 are the pixel, percentage and smart-size messages.
  const int32_t resize = ChkApplyResize->Checked() ? FailedResizeCheck() : 0;
  // Each check in page order; a later one is only made when those before it
  // passed.
  const std::pair<int32_t, std::function<String()>> checks[] = {
      {0, [&] { return resize != 0 ? S(resize) : String(); }},
      {0, [&] { return ChkApplyResize->Checked() ? ResizeBeyondPictures() : String(); }},
      {1,
       [&] {
         // Flip is on but no horizontal flip, vertical flip or rotation is chosen.
         return ChkApplyFlip->Checked() && !ChkFlipH->Checked() && !ChkFlipV->Checked() && !ChkRotate->Checked()
                    ? S(4)
                    : String();
       }},
      {2, [&] { return ChkApplyCrop->Checked() && CropCheckFails() ? S(5) : String(); }},
      {2, [&] { return ChkApplyCrop->Checked() ? CropBeyondPictures() : String(); }},
      {3, [&] { return ChkApplyReCanvas->Checked() && CanvasCheckFails() ? S(6) : String(); }},
      {3, [&] { return ChkApplyReCanvas->Checked() ? CanvasBeyondPictures() : String(); }},
      {6, [&] { return ChkApplyDPI->Checked() && !(Positive(DPIX) && Positive(DPIY)) ? S(7) : String(); }},
      {7, [&] { return ChkApplyText->Checked() && Trim(MemoText->Text()).empty() ? S(8) : String(); }},
      {8, [&] { return ChkApplyWatermark->Checked() ? WatermarkCheck() : String(); }},
  };
  // The lambdas run only in this loop, so the first non-empty message ends it. If both resize and
  // crop fail, only the resize page (0) is reported.
  for (const auto& [page, check] : checks)
    if (String message = check(); !message.empty()) {
      Page = page;
      return message;
    }
  return String();
}

int32_t TAdvancedOptionsWindow::FailedResizeCheck() const {
  // Pixels need both sides positive. Percentage needs its value positive. Otherwise the smart size
  // is checked.
  if (ChkInPixel->Checked()) return Positive(ResizeWidth) && Positive(ResizeHeight) ? 0 : 1;
  if (ChkInPercentage->Checked()) return Positive(ResizePercentage) ? 0 : 2;
  return Positive(SmartSize) ? 0 : 3;
}

bool TAdvancedOptionsWindow::CropCheckFails() const {
  if (ChkCropInPixels->Checked()) return !(Positive(CropW) && Positive(CropH));
  if (ChkCropInPaper->Checked()) return !(Positive(CropPW) && Positive(CropPH));
  if (ChkCropInRatio->Checked()) return !(Positive(CropRW) && Positive(CropRH));
  // With no crop mode checked, this check passes.
  return false;
}

namespace {

// A W x H size beyond what the image library holds, as the message of the
// page named, with the limit.
String TooLarge(const TMyStringCollection30* Texts, const String& Page, int64_t W, int64_t H) {
  if (PictureSizeFits(W, H)) return String();
  // The largest square's side fills %4% in both of its places.
  return FormatMessageArgs(Texts->S(21), Page, std::to_string(W), std::to_string(H),
                           std::to_string(LargestPictureSquare()));
}

}  // namespace

// The resize page's size or box in pixels. A percentage and one side depend
// on the picture and are not checked here.
String TAdvancedOptionsWindow::ResizeBeyondPictures() const {
  // Only the pixel box is a fixed size that can be checked here.
  if (!ChkInPixel->Checked()) return String();
  return TooLarge(MyStringCollection, ResizePage->Caption(), IntOf(ResizeWidth), IntOf(ResizeHeight));
}

// The canvas page's new size, or the size its margins give the smallest
// picture (they grow it on one side, or on both).
String TAdvancedOptionsWindow::CanvasBeyondPictures() const {
  if (!ChkCanvasPixels->Checked()) return String();
  // Held in int64_t so that doubling a margin near the 32-bit limit cannot overflow.
  int64_t w = IntOf(ReCanvasW), h = IntOf(ReCanvasH);
  if (ChkExpand->Checked()) {
    // A margin on both sides (item 2) counts twice, and 1 stands for the smallest picture. A
    // 1000-pixel margin on both sides gives 1 + 2000 = 2001.
    w = 1 + w * (CanWAlign->ItemIndex() == 2 ? 2 : 1);
    h = 1 + h * (CanHAlign->ItemIndex() == 2 ? 2 : 1);
  }
  return TooLarge(MyStringCollection, CanvasPage->Caption(), w, h);
}

// A crop at a position meets a picture only when the picture reaches past
// that corner.
String TAdvancedOptionsWindow::CropBeyondPictures() const {
  // Only a pixel crop at a chosen position has a corner to check.
  if (!ChkCropInPixels->Checked() || !CropUseXY->Checked()) return String();
  const int64_t x = IntOf(CropX), y = IntOf(CropY);
  // The picture must reach one pixel past the corner, so (0, 0) needs a picture of 1 x 1.
  if (PictureSizeFits(x + 1, y + 1)) return String();
  return FormatMessageArgs(MyStringCollection->S(22), CropPage->Caption(), std::to_string(x), std::to_string(y));
}

String TAdvancedOptionsWindow::WatermarkCheck() const {
  const String file = ImageFileName->Text();
  // A missing file gets the plain message. A file that exists but cannot be read gets S(23), which
  // names it.
  if (!FastFileExists(file)) return MyStringCollection->S(9);
  return IsReadablePicture(file) ? String() : FormatMessageArgs(MyStringCollection->S(23), file);
}

bool TAdvancedOptionsWindow::CanvasCheckFails() const {
  // Margins are not checked for positive values; CanvasBeyondPictures still checks the size they
  // give.
  if (ChkExpand->Checked()) return false;
  if (ChkCanvasPixels->Checked()) return !(Positive(ReCanvasW) && Positive(ReCanvasH));
  if (ChkCanvasPercentage->Checked()) return !(Positive(ReCanvasW2) && Positive(ReCanvasH2));
  return false;
}

// ---- The window's events ------------------------------------------------------------------------

void TAdvancedOptionsWindow::FormShow(TObject*) {
  Guarded([this] {
    IMainServices::SetClientSize(this, kClientWidth, kClientHeight);
    ::CenterOnMainMonitor(this);
    // Loaded on every showing, so edits a cancel dropped never come back.
    LoadOptions(*FOptions);
    SafeFocus(BntOK);
    ApplySkinNumber();
  });
}

// Skin 4 draws the file and reset buttons plain. The watermark's file name
// is a display of what its button chose: read-only, on the face colour in
// every skin (RGB(230, 230, 230) in skin 10), never white as a field to type
// into.
void TAdvancedOptionsWindow::ApplySkinNumber() {
  auto* main = dynamic_cast<IMainServices*>(Owner());
  // With no main window as owner, skin 0 is used.
  const int32_t skin = main != nullptr ? main->ProgramSettings().SkinNewNo : 0;
  // Null skin data makes these buttons draw plain.
  TbsSkinData* data = skin == 4 ? nullptr : bsSkinForm1->SkinData();
  BntWaterFN->SetSkinData(data);
  for (int32_t i = 1; i <= 10; ++i) R[i]->SetSkinData(data);
  ImageFileName->SetDefaultColor(skin == 10 ? TColor(RGB(230, 230, 230)) : clBtnFace);
}

void TAdvancedOptionsWindow::FormClose(TObject*, TCloseAction&) {
  Guarded([this] {
    // Released and forgotten, so the next preview click makes a new window with this window as its
    // owner.
    if (FAdjustmentsPreview != nullptr) FAdjustmentsPreview->Release();
    FAdjustmentsPreview = nullptr;
    // Marks the tab's input changed on every close, OK or cancel alike.
    if (FTab != nullptr) FTab->InputTree().SetInputChanged(true);
  });
}

// Escape cancels, unless it closes an open drop-down list.
void TAdvancedOptionsWindow::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
  if (Key != VK_ESCAPE) return;
  // Escape closes an open drop-down list rather than the window.
  if (auto* box = dynamic_cast<TbsSkinComboBox*>(ActiveControl()); box != nullptr && box->GetDroppedDown()) return;
  BntCancelClick(this);
}

void TAdvancedOptionsWindow::BntOKClick(TObject*) {
  Guarded([this] {
    // When a check fails, the window stays open on the failing page.
    if (StoreOptions()) SetModalResult(mrOk);
  });
}

void TAdvancedOptionsWindow::BntCancelClick(TObject*) { SetModalResult(mrCancel); }

// The layer views take the arrow keys on their pages.
void TAdvancedOptionsWindow::PagesChange(TObject*) {
  Guarded([this] {
    const int32_t page = Pages->ActivePageIndex();
    // Pages 7 and 8 are the text and watermark pages, whose layer views take the arrow keys.
    if (page == 7 && ImgView1->Visible()) SafeFocus(ImgView1);
    if (page == 8 && ImgView2->Visible()) SafeFocus(ImgView2);
    // Going back to the resize page tells the open preview that the resize settings may have
    // changed.
    if (page == 0) FlagAdjustmentsRefresh();
  });
}

void TAdvancedOptionsWindow::ChkAdjustBeforeResizeClick(TObject*) { FlagAdjustmentsRefresh(); }

void TAdvancedOptionsWindow::FlagAdjustmentsRefresh() {
  // Needs both an open preview and a registered FlagRefresh; otherwise nothing happens.
  if (FAdjustmentsPreview != nullptr && AdjustmentsPreview().FlagRefresh)
    AdjustmentsPreview().FlagRefresh(FAdjustmentsPreview);
}

void TAdvancedOptionsWindow::BntEffectsPreviewClick(TObject*) {
  Guarded([this] {
    // With no tab or an empty input list, only message 13 is shown.
    if (FTab == nullptr || FTab->InputCount() == 0) return ShowInfo(13);
    // Made once and reused on later clicks until FormClose releases it.
    if (FAdjustmentsPreview == nullptr && AdjustmentsPreview().Make)
      FAdjustmentsPreview = AdjustmentsPreview().Make(*this);
    // Stays null when no factory is registered, so the click opens nothing.
    if (FAdjustmentsPreview != nullptr) FAdjustmentsPreview->ShowModal();
  });
}

void TAdvancedOptionsWindow::ShowInfo(int32_t Message) {
  Messager->MessageDlg(MyStringCollection->S(Message), TMsgDlgType::mtInformation, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
}

void RegisterAdvancedOptionsWindow() {
  // Returns null when the tab has no live settings or they hold no advanced options. Otherwise the
  // window edits settings->AdvancedOptions in place.
  RegisterAdvancedOptionsFactory([](TComponent* Owner, TInputTabBase& Tab) -> IAdvancedOptionsWindow* {
    TPictovalSettings* settings = Tab.LiveSettings();
    if (settings == nullptr || settings->AdvancedOptions == nullptr) return nullptr;
    // The tab takes the main window's skin only once it is placed.
    auto* main = dynamic_cast<IMainServices*>(Owner);
    // Takes the main window's skin when the owner is the main window, and the skin of the tab's
    // message box otherwise.
    TbsSkinData* skin = main != nullptr ? main->SkinData() : Tab.Messager->SkinData();
    return new TAdvancedOptionsWindow(Owner, *settings->AdvancedOptions, skin, &Tab);
  });
}
