// The advanced-options window: ten pages, one per operation the conversion
// applies, editing the live TOptionsInfo of the convert settings. Every
// showing loads the controls from it, so Cancel and Escape drop the edits;
// OK checks the controls and stores them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "app/options/advancedoptionshost.h"
#include "platform/vcl/forms.h"

class TInputTabBase;
class TBitmap;
class TColorDialog;
class TFontDialog;
class TIEBitmap;
class TImage;
class TImageList;
class TImgView;
class TOpenDialog;
class TStream;
class TMemo;
class TMenuItem;
class TMyStringCollection30;
class TMyStringCollection99;
class TOptionsInfo;
class TPipelineState;
class TPanel;
class TPopupMenu;
class TbsSkinButton;
class TbsSkinCheckRadioBox;
class TbsSkinComboBox;
class TbsSkinCustomEdit;
class TbsSkinData;
class TbsSkinForm;
class TbsSkinMessage;
class TbsSkinPageControl;
class TbsSkinPanel;
class TbsSkinSlider;
class TbsSkinSpinEdit;
class TbsSkinStdLabel;
class TbsSkinTabSheet;

class TAdvancedOptionsWindow : public TForm, public IAdvancedOptionsWindow {
 public:
  // Options stays the settings' object: the window edits it and never frees
  // it. Tab, when given, is the input tab whose input list the window
  // reads; the main window, when it owns the window, gives the program's
  // folder and skin number.
  TAdvancedOptionsWindow(TComponent* AOwner, TOptionsInfo& Options, TbsSkinData* SkinData,
                         TInputTabBase* Tab = nullptr);
  ~TAdvancedOptionsWindow() override;
  const char* ClassName() const override { return "TAdvancedOptionsWindow"; }

  static constexpr int32_t kClientWidth = 820;
  static constexpr int32_t kClientHeight = 516;
  static constexpr int32_t kPageCount = 10;

  // ---- IAdvancedOptionsWindow ----
  TForm* Window() override { return this; }
  int32_t PageCount() const override { return kPageCount; }
  int32_t ActivePageIndex() const override;
  void SetActivePageIndex(int32_t Index) override;

  TOptionsInfo& Options() const { return *FOptions; }
  // The input tab whose input list the window reads, or nil.
  TInputTabBase* Tab() const { return FTab; }
  // The folder the default watermark "CVLogo.png" is looked for in.
  const String& ProgramFolder() const { return FProgramFolder; }
  void SetProgramFolder(const String& Folder) { FProgramFolder = Folder; }

  // Every property of Options into the controls, firing their handlers.
  void LoadOptions(TOptionsInfo& Options);
  // The checks in order; when all pass, the controls into the live options.
  bool StoreOptions();
  // The checks in order; the first that fails is shown on its page.
  bool ChecksPass();
  // The text page's sample text: the text of O with its variables for the
  // tab's selected (else first) input file, as the conversion replaces
  // them when it reaches the text step.
  String PreviewText(const TOptionsInfo& O);
  // The live options as the controls show them now, unchecked; the live
  // ones stay as they are.
  std::unique_ptr<TOptionsInfo> Snapshot() const;

  // ---- Components ----
  TbsSkinForm* bsSkinForm1 = nullptr;
  TbsSkinMessage* Messager = nullptr;
  TMyStringCollection30* MyStringCollection = nullptr;
  TbsSkinPanel* bsSkinPanel1 = nullptr;  // bottom bar
  TbsSkinPageControl* Pages = nullptr;
  TbsSkinTabSheet* CropPage = nullptr;
  // LabelN of the pages, by N (1..53); the ones the rules show and hide.
  TbsSkinStdLabel* Label[54] = {};
  // Resize
  TbsSkinCheckRadioBox* ChkApplyResize = nullptr;
  TbsSkinCheckRadioBox* ChkInPixel = nullptr;
  TbsSkinCheckRadioBox* ChkInPercentage = nullptr;
  TbsSkinCheckRadioBox* ChkSmartResize = nullptr;
  TbsSkinSpinEdit* ResizeWidth = nullptr;
  TbsSkinSpinEdit* ResizeHeight = nullptr;
  TbsSkinComboBox* StandardSize = nullptr;
  TbsSkinSpinEdit* ResizePercentage = nullptr;
  TbsSkinComboBox* StandardPercentage = nullptr;
  TbsSkinCheckRadioBox* ResizeChkAspect = nullptr;
  TbsSkinCheckRadioBox* ResizeChkSwitchWH = nullptr;
  TbsSkinCheckRadioBox* ResizeChkSmartCropping = nullptr;
  TbsSkinCheckRadioBox* ResizeChkLarger = nullptr;
  TbsSkinComboBox* SmartNo = nullptr;
  TbsSkinSpinEdit* SmartSize = nullptr;
  TbsSkinComboBox* SmartStandardSize = nullptr;
  TbsSkinComboBox* ResizeFilterList = nullptr;
  // Flip and rotate
  TbsSkinCheckRadioBox* ChkApplyFlip = nullptr;
  TbsSkinCheckRadioBox* ChkFlipH = nullptr;
  TbsSkinCheckRadioBox* ChkRotate = nullptr;
  TbsSkinCheckRadioBox* Chk90 = nullptr;
  TbsSkinCheckRadioBox* Chk180 = nullptr;
  TbsSkinCheckRadioBox* Chk270 = nullptr;
  TImage* ImageV = nullptr;
  TImage* Image180 = nullptr;
  // Crop
  TbsSkinCheckRadioBox* ChkApplyCrop = nullptr;
  TbsSkinCheckRadioBox* ChkCropInPaper = nullptr;
  TbsSkinCheckRadioBox* ChkCropInRatio = nullptr;
  TbsSkinSpinEdit* CropW = nullptr;
  TbsSkinSpinEdit* CropH = nullptr;
  TbsSkinComboBox* StandardSize2 = nullptr;
  TbsSkinCheckRadioBox* CropUseXY = nullptr;
  TbsSkinSpinEdit* CropX = nullptr;
  TbsSkinSpinEdit* CropY = nullptr;
  TbsSkinSpinEdit* CropPW = nullptr;
  TbsSkinSpinEdit* CropPH = nullptr;
  TbsSkinComboBox* CropUnit = nullptr;
  TbsSkinSpinEdit* CropRW = nullptr;
  TbsSkinSpinEdit* CropRH = nullptr;
  TbsSkinCheckRadioBox* CropLossless = nullptr;
  // Canvas
  TbsSkinCheckRadioBox* ChkApplyReCanvas = nullptr;
  TbsSkinCheckRadioBox* ChkCanvasPixels = nullptr;
  TbsSkinSpinEdit* ReCanvasW = nullptr;
  TbsSkinSpinEdit* ReCanvasH = nullptr;
  TbsSkinSpinEdit* ReCanvasW2 = nullptr;
  TbsSkinComboBox* StandardSize3 = nullptr;
  TPanel* ReCanvasBackgroundColor = nullptr;
  TbsSkinCheckRadioBox* ChkExpand = nullptr;
  TbsSkinComboBox* CanWAlign = nullptr;
  TbsSkinComboBox* CanHAlign = nullptr;
  // Colour depth: 16.7 million, 256, 128, 64, 32, 16, 8, 4 and 2 colours
  TbsSkinCheckRadioBox* ChkColor16 = nullptr;
  TbsSkinCheckRadioBox* ChkColor2 = nullptr;
  // Colour adjustments
  TbsSkinCheckRadioBox* ChkApplyColorEffects = nullptr;
  TbsSkinSpinEdit* BrightEdit = nullptr;
  TbsSkinSpinEdit* ContrastEdit = nullptr;
  TbsSkinSpinEdit* GammaEdit = nullptr;
  TbsSkinSpinEdit* HueEdit = nullptr;
  TbsSkinSpinEdit* SaturationEdit = nullptr;
  TbsSkinSpinEdit* LightnessEdit = nullptr;
  TbsSkinSpinEdit* RedEdit = nullptr;
  TbsSkinSpinEdit* GreenEdit = nullptr;
  TbsSkinSpinEdit* BlueEdit = nullptr;
  TbsSkinSpinEdit* SharpEdit = nullptr;
  TbsSkinButton* R[11] = {};  // R[1] .. R[10], Tag 1 .. 10
  TbsSkinCheckRadioBox* ChkGrayScale = nullptr;
  TbsSkinCheckRadioBox* ChkNegative = nullptr;
  TbsSkinCheckRadioBox* ChkSepia = nullptr;
  TbsSkinCheckRadioBox* ChkAdjustBeforeResize = nullptr;
  TbsSkinButton* BntEffectsPreview = nullptr;
  // Resolution
  TbsSkinSpinEdit* DPIX = nullptr;
  TbsSkinSpinEdit* DPIY = nullptr;
  // Text
  TbsSkinCheckRadioBox* ChkApplyText = nullptr;
  TMemo* MemoText = nullptr;
  TbsSkinComboBox* TextPositionList = nullptr;
  TbsSkinCheckRadioBox* ChkTextShadow = nullptr;
  TPanel* TextColor = nullptr;
  TbsSkinSpinEdit* TextX = nullptr;
  TbsSkinSpinEdit* TextY = nullptr;
  TbsSkinCheckRadioBox* ChkTextUseBackGround = nullptr;
  TPanel* TextBackground = nullptr;
  TbsSkinCheckRadioBox* ChkTextRound = nullptr;
  TbsSkinButton* BntTextFont = nullptr;
  TbsSkinSlider* TextTransparentSlide = nullptr;
  TbsSkinSpinEdit* TextTransparentEdit = nullptr;
  TImgView* ImgView1 = nullptr;
  // Watermark
  TbsSkinCheckRadioBox* ChkApplyWatermark = nullptr;
  TbsSkinCustomEdit* ImageFileName = nullptr;
  TbsSkinButton* BntWaterFN = nullptr;
  TbsSkinSpinEdit* WaterX = nullptr;
  TbsSkinSpinEdit* WaterY = nullptr;
  TbsSkinCheckRadioBox* ChkWaterBackGround = nullptr;
  TbsSkinCheckRadioBox* ChkWaterRound = nullptr;
  TbsSkinSlider* WaterTransparentSlide = nullptr;
  TbsSkinSpinEdit* WaterTransparentEdit = nullptr;
  TImgView* ImgView2 = nullptr;
  // Border
  TbsSkinCheckRadioBox* ChkApplyBorder = nullptr;
  TbsSkinCheckRadioBox* Frame1 = nullptr;
  TbsSkinCheckRadioBox* Frame2 = nullptr;
  TbsSkinCheckRadioBox* Frame3 = nullptr;
  TbsSkinSpinEdit* F1W = nullptr;
  TbsSkinSpinEdit* F2W = nullptr;
  TbsSkinSpinEdit* F3W = nullptr;
  TPanel* F1C = nullptr;
  TPanel* F2C = nullptr;
  TPanel* F3C = nullptr;
  TbsSkinCheckRadioBox* InFrame = nullptr;
  TbsSkinSpinEdit* InFD = nullptr;
  TbsSkinSpinEdit* InFW = nullptr;
  TPanel* InFC = nullptr;
  TPanel* InFFC = nullptr;
  TbsSkinSpinEdit* InFO = nullptr;
  TbsSkinCheckRadioBox* BorderShadow = nullptr;
  TbsSkinSpinEdit* RadiusEdit = nullptr;
  TbsSkinSpinEdit* DepthEdit = nullptr;
  TPanel* ShadowBK = nullptr;
  TPanel* ShadowColor = nullptr;
  TImgView* Img3 = nullptr;
  TbsSkinButton* BntReset2 = nullptr;
  // Hidden: the view the watermark file is read through, and the picture the
  // border sample frames.
  std::unique_ptr<TIEBitmap> SampleJPEGImage2;
  // Bottom bar
  TbsSkinButton* BntPreview = nullptr;
  TbsSkinButton* LoadFromFile = nullptr;
  TbsSkinButton* SaveToFile = nullptr;
  TbsSkinButton* ResetAll = nullptr;
  TbsSkinButton* BntOK = nullptr;
  TbsSkinButton* BntCancel = nullptr;
  // The text-variable menu, built once.
  TPopupMenu* FVariableMenu = nullptr;

  // ---- Events of the window ----
  void FormCreate();
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void BntOKClick(TObject* Sender);
  void BntCancelClick(TObject* Sender);
  void PagesChange(TObject* Sender);
  void BntEffectsPreviewClick(TObject* Sender);
  void ChkAdjustBeforeResizeClick(TObject* Sender);

  // ---- Events of the pages ----
  void ChkApplyResizeClick(TObject* Sender);
  void ResizeChkAspectClick(TObject* Sender);
  void ResizeChkSmartCroppingClick(TObject* Sender);
  void ChkApplyFlipClick(TObject* Sender);
  void ChkRotateClick(TObject* Sender);
  void ChkApplyCropClick(TObject* Sender);
  void ChkApplyReCanvasClick(TObject* Sender);
  void ChkCanvasPixelsClick(TObject* Sender);
  void ChkApplyColorDepthClick(TObject* Sender);
  void ChkApplyColorEffectsClick(TObject* Sender);
  void BrightEditChange(TObject* Sender);
  void R1Click(TObject* Sender);
  void BntEffectsResetClick(TObject* Sender);
  void ChkApplyDPIClick(TObject* Sender);
  void ChkApplyTextClick(TObject* Sender);
  void ChkTextUseBackGroundClick(TObject* Sender);
  void ChkApplyWatermarkClick(TObject* Sender);
  void ChkWaterBackGroundClick(TObject* Sender);
  void ChkApplyBorderClick(TObject* Sender);
  void Frame1Click(TObject* Sender);
  void StandardSizeChange(TObject* Sender);
  void StandardSize2Change(TObject* Sender);
  void StandardSize3Change(TObject* Sender);
  void StandardPercentageChange(TObject* Sender);
  void SmartStandardSizeChange(TObject* Sender);
  void TextColorClick(TObject* Sender);
  void BntTextFontClick(TObject* Sender);
  void BntLeftClick(TObject* Sender);
  void BntCenterClick(TObject* Sender);
  void BntRightClick(TObject* Sender);
  void TextInsertVariableClick(TObject* Sender);
  void BntWaterFNClick(TObject* Sender);
  void TextTransparentSlideChange(TObject* Sender);
  void TextTransparentEditChange(TObject* Sender);
  void WaterTransparentSlideChange(TObject* Sender);
  void WaterTransparentEditChange(TObject* Sender);

  // The token at the end of Item's caption replaces the memo's selection.
  void InsertVariableToken(TMenuItem* Item);

  // ---- The bottom bar ----
  void SaveToFileClick(TObject* Sender);
  void LoadFromFileClick(TObject* Sender);
  void ResetAllClick(TObject* Sender);
  void BntPreviewClick(TObject* Sender);

  // ---- The live previews of the text, the watermark and the border ----
  // Each draws its sample now, whichever page shows; the window itself draws
  // a sample only while its page shows (SampleChanged).
  // Layer 1 of ImgView1: the text as the conversion draws it on a picture of
  // the view's size, its variables replaced for the tab's input file.
  void RefreshTextLayer(bool Render = true);
  // Layer 1 of ImgView2: the chosen watermark as the conversion places it;
  // none when the file is missing or no readable image.
  void RefreshWatermarkLayer(bool Reload = true);
  // The sample picture in Img3 with the border as the conversion draws it.
  void RefreshBorderSample();
  // The watermark file's picture as last read; empty when it could not be.
  const TIEBitmap& WatermarkBitmap();

  void TextXChange(TObject* Sender);
  void TextPositionListClick(TObject* Sender);
  void ImgView1LayerNotify(TObject* Sender, int32_t Layer, int32_t Event);
  void ImgView1KeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void ImgView1MouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void WaterXChange(TObject* Sender);
  void WaterPositionListClick(TObject* Sender);
  void ImgView2LayerNotify(TObject* Sender, int32_t Layer, int32_t Event);
  void ImgView2KeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void ImgView2MouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void F1WChange(TObject* Sender);
  void BntReset2Click(TObject* Sender);

 private:
  // Controls only the window itself reads.
  TColorDialog* ColorDialog1 = nullptr;
  TFontDialog* TextFontDialog = nullptr;
  TImageList* ImageList1 = nullptr;
  TMyStringCollection99* MyStringCollection2 = nullptr;
  TbsSkinPanel* bsSkinPanel2 = nullptr;  // top strip
  TbsSkinTabSheet* ResizePage = nullptr;
  TbsSkinTabSheet* FlipPage = nullptr;
  TbsSkinTabSheet* CanvasPage = nullptr;
  TbsSkinTabSheet* DepthPage = nullptr;
  TbsSkinTabSheet* EffectsPage = nullptr;
  TbsSkinTabSheet* DPIPage = nullptr;
  TbsSkinTabSheet* TextPage = nullptr;
  TbsSkinTabSheet* WatermarkPage = nullptr;
  TbsSkinTabSheet* ShadowPage = nullptr;
  TbsSkinCheckRadioBox* ChkFlipV = nullptr;
  TImage* ImageH = nullptr;
  TImage* Image_90 = nullptr;
  TImage* Image90 = nullptr;
  TbsSkinCheckRadioBox* ChkCropInPixels = nullptr;
  TbsSkinCheckRadioBox* CropChkSwitchWH = nullptr;
  TbsSkinCheckRadioBox* ChkCanvasPercentage = nullptr;
  TbsSkinSpinEdit* ReCanvasH2 = nullptr;
  TbsSkinCheckRadioBox* ChkPortrait = nullptr;
  TbsSkinCheckRadioBox* ChkApplyColorDepth = nullptr;
  TbsSkinCheckRadioBox* ChkColor167 = nullptr;
  TbsSkinCheckRadioBox* ChkColor256 = nullptr;
  TbsSkinCheckRadioBox* ChkColor128 = nullptr;
  TbsSkinCheckRadioBox* ChkColor64 = nullptr;
  TbsSkinCheckRadioBox* ChkColor32 = nullptr;
  TbsSkinCheckRadioBox* ChkColor8 = nullptr;
  TbsSkinCheckRadioBox* ChkColor4 = nullptr;
  TbsSkinButton* BntEffectsReset = nullptr;
  TbsSkinCheckRadioBox* ChkApplyDPI = nullptr;
  TbsSkinStdLabel* MemoText1 = nullptr;  // hidden; its font is the text's
  TbsSkinButton* BntLeft = nullptr;
  TbsSkinButton* BntCenter = nullptr;
  TbsSkinButton* BntRight = nullptr;
  TbsSkinButton* TextInsertVariable = nullptr;
  TbsSkinStdLabel* FontStyleLabel = nullptr;
  TPanel* TextPanel = nullptr;
  TbsSkinComboBox* WaterPositionList = nullptr;
  TbsSkinCheckRadioBox* ChkWaterShadow = nullptr;
  TPanel* WaterPanel = nullptr;
  TImgView* ImgViewTemp = nullptr;

  void BuildFrame(TbsSkinData* SkinData);
  void BuildImages();
  void BuildPages();
  void BuildResizePage();
  void BuildFlipPage();
  void BuildCropPage();
  void BuildCanvasPage();
  void BuildDepthPage();
  void BuildEffectsPage();
  void BuildDPIPage();
  void BuildTextPage();
  void BuildWatermarkPage();
  void BuildBorderPage();
  void BuildButtons();
  void BindResizeAndCrop();
  void BindCanvasAndEffects();
  void BindTextAndWatermark();
  void BindBorder();
  void SetTexts();
  void SetVariableTexts();
  void BuildVariableMenu(TPopupMenu* Menu, bool SequenceNumber, const TNotifyEvent& OnClick);
  void ApplySkinNumber();
  void FlagAdjustmentsRefresh();
  // The chosen font's name, size and style beside the font button.
  void ShowFontName();

  // The first failed check's message (its page in Page); empty when all pass.
  String FailedCheck(int32_t& Page) const;
  int32_t FailedResizeCheck() const;
  bool CropCheckFails() const;
  bool CanvasCheckFails() const;
  // Sizes no picture can have: the message naming the page, or empty.
  String ResizeBeyondPictures() const;
  String CanvasBeyondPictures() const;
  String CropBeyondPictures() const;
  String WatermarkCheck() const;

  void SetTabImage(TbsSkinTabSheet* Page, bool On);
  void UpdateResetButtons();
  void PickPanelColor(TPanel* Panel);
  // The sizes of a preset list item into the two edits (the screen item last).
  void ApplySizePreset(TbsSkinComboBox* List, TbsSkinSpinEdit* W, TbsSkinSpinEdit* H);
  void UseDefaultWatermark();
  void ShowInfo(int32_t Message);
  // Message N with the file name, as an error box.
  void ShowFileError(int32_t Message, const String& FileName);

  // The option-file dialogs' extension, filter and options.
  void SetUpOptionFileDialog(TOpenDialog* Dialog) const;
  // O into the controls with drawing held, and both layers built again.
  void ShowOptions(TOptionsInfo& O);
  void SaveOptionFile(const String& FileName);
  void SetPreviewItemIndex();
  void FocusLayerView();

  void BindLayers();
  void SetUpLayerView(TImgView* View);
  // The sample of Page (the text, watermark or border page) is drawn again
  // at once when the page shows, else when it next shows: drawing a hidden
  // page's sample took most of the window's opening.
  void SampleChanged(TbsSkinTabSheet* Page);
  void DrawStaleSample(TbsSkinTabSheet* Page);
  // What the conversion's step Draw puts on a picture of View's size, as
  // layer 1 of View over the part that shows; At gets its corner.
  void ShowDrawnLayer(TImgView* View, const std::function<void(TImgView&)>& Draw, TPoint& At);
  TPipelineState& PreviewState();
  String PreviewSource() const;
  String PlannedTarget(const TOptionsInfo& O, const String& Source) const;
  // Layer 1 of View moved to At, at Opacity percent; layer 0 made current.
  void PlaceLayer(TImgView* View, const TPoint& At, double Opacity);
  // The drop of layer 1 written into the offset edits.
  void LayerDropped(TImgView* View, const TPoint& Anchor, TbsSkinSpinEdit* X, TbsSkinSpinEdit* Y);
  void MoveLayerByKey(TImgView* View, uint16_t Key, TbsSkinSpinEdit* X, TbsSkinSpinEdit* Y);

  TOptionsInfo* FOptions;
  TInputTabBase* FTab;
  String FProgramFolder;
  // The previews' working state: the steps' own, the view they draw on, and
  // the input file the text's variables are read from.
  std::unique_ptr<TPipelineState> FPreviewState;
  std::unique_ptr<TImgView> FDrawView;
  // The input file's picture as the text step finds it, kept for the file
  // and the options the steps before it read, and the file a run writes.
  std::unique_ptr<TImgView> FSourceView;
  String FSourcePath, FSourceKey, FSourceTarget;
  // The corners of the text and watermark layers as drawn.
  TPoint FTextAt, FWaterAt;
  TForm* FAdjustmentsPreview = nullptr;
  bool FReady = false;
  bool FLoading = false;
  // The pages whose sample is not drawn for the controls as they are.
  std::set<TbsSkinTabSheet*> FStaleSamples;
  // The chosen watermark file could be read.
  bool FWatermarkRead = false;
};

// The colour-adjustments preview opened from the colour page: a library above
// this one registers the window that shows it, made with the options window
// as its owner, and FlagRefresh tells it that the resize page or the order of
// adjustment and resize changed. Without a registration the preview button
// opens nothing.
using TAdjustmentsPreviewFactory = std::function<TForm*(TAdvancedOptionsWindow& Window)>;
void RegisterAdjustmentsPreview(TAdjustmentsPreviewFactory Factory, std::function<void(TForm*)> FlagRefresh);

// Makes this window the convert tab's advanced-options window.
void RegisterAdvancedOptionsWindow();
