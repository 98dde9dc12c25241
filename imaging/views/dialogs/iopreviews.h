// TfIOPreviews: the format-options dialog. One tab page per writable format
// edits the encoding options of a parameter record; the changes are held in
// one set of edited values and written back by OK for the active page only.
// The encoded-result preview beside the original is scheduled from here.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/io/contract/ieparams.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "platform/vcl/forms.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;
class TImgView;
class TPageControl;
class TPanel;
class TProgressBar;
class TSpeedButton;
class TTabSheet;
class TTimer;
class TTrackBar;
class TUpDown;

// The preview's zoom steps with Fit in place of the step nearest to it (the
// upper one on a tie; only when 2 < Fit < 5000): the first step above
// Current, or the first below; Current when there is none.
double NextZoomStep(double Fit, double Current);
double PrevZoomStep(double Fit, double Current);

// The combo-box index of a TIFF compression code, and back. Without LZW the
// LZW entry is missing, so the later entries move up one place.
int32_t IETIFFCompressionToIndex(TIETIFFCompression Compression, bool LZWAvailable);
TIETIFFCompression IETIFFIndexToCompression(int32_t Index, bool LZWAvailable);

// The values being edited, one set for every page, as the record holds them.
struct TIOPreviewsValues {
  // JPEG
  int32_t JPEGQuality = 0;
  int32_t JPEGColorSpace = 0;
  int32_t JPEGDCTMethod = 0;
  bool JPEGOptimalHuffman = false;
  uint8_t JPEGSubSampling = 0;
  bool JPEGProgressive = false;
  // JPEG 2000
  double J2000Rate = 0;
  int32_t J2000ColorSpace = 0;
  // TIFF
  uint8_t TIFFCompression = 0;
  int32_t TIFFImageIndex = 0;
  uint8_t TIFFPhotometric = 0;
  int32_t TIFFXPos = 0, TIFFYPos = 0;
  String TIFFDocumentName, TIFFImageDescription, TIFFPageName;
  int32_t TIFFPageNumber = 0, TIFFPageCount = 0;
  int32_t BitsPerSample = 0;
  int32_t SamplesPerPixel = 0;
  TIETIFFLZWDecoderFunc TIFFLZWDecoder = nullptr;
  TIETIFFLZWEncoderFunc TIFFLZWEncoder = nullptr;
  // GIF
  int32_t GIFImageIndex = 0, GIFXPos = 0, GIFYPos = 0, GIFDelayTime = 0;
  bool GIFTransparent = false;
  TRGB GIFTranspColor{};
  bool GIFInterlaced = false;
  TRGB GIFBackground{};
  int32_t GIFBitsPerSample = 8;
  // BMP, PCX
  uint8_t BMPCompression = 0;
  int32_t BMPColors = 0;
  bool PCXCompression = false;
  int32_t PCXColors = 0;
  // PNG
  int32_t PNGColors = 0;
  bool PNGInterlaced = false;
  TRGB PNGBackground{};
  int32_t PNGFilter = 0;
  int32_t PNGCompression = 0;
  // TGA
  int32_t TGAColors = 0;
  TRGB TGABackground{};
  bool TGACompressed = false;
  String TGAName, TGADescriptor;
};

class TfIOPreviews : public TForm, public TIEPreviewsDialog {
 public:
  explicit TfIOPreviews(TComponent* AOwner);
  ~TfIOPreviews() override;
  const char* ClassName() const override { return "TfIOPreviews"; }

  static constexpr int32_t kClientWidth = 773;
  static constexpr int32_t kClientHeight = 538;

  // ---- TIEPreviewsDialog ----
  TComponent* Form() override { return this; }
  void SetLockPreview(bool Value) override { FLockPreview = Value; }
  void SetParams(TIOParamsVals* Params) override { FParams = Params; }
  void SetSimplified(bool Value) override { FSimplified = Value; }
  void SetPageControlHeight(int32_t Value) override { FPageControlHeight = Value; }
  void SetFormHeight(int32_t Value) override { FFormHeight = Value; }
  void SetMonoConversion(uint8_t Value) override { FMonoConversion = Value; }
  void SetPreviewFont(TFont* Font) override;
  TIEImgViewServices* FirstView() override;
  TIEView* FirstViewBase() override;
  TIEImgViewServices* SecondView() override;
  // Stores Pages; ppAuto adds the page of the record's file type. False
  // exactly when only ppAuto is left (no page to show).
  bool SelectPages(TIEPreviewPages Pages) override;
  int32_t ShowModal() override { return TForm::ShowModal(); }
  void Release() override { TForm::Release(); }

  TIOParamsVals* Params() const { return FParams; }
  TIEPreviewPages Pages() const { return FPages; }
  bool LockPreview() const { return FLockPreview; }
  bool Simplified() const { return FSimplified; }
  uint8_t MonoConversion() const { return FMonoConversion; }
  const TIOPreviewsValues& EditedValues() const { return FValues; }
  // True while the control handlers act on changes.
  bool Ready() const { return FReady; }
  // The record's view when its owner has one attached.
  TImgView* SourceView() const { return FSourceView; }
  int64_t OriginalSize() const { return FOriginalSize; }

  // The global TIFF LZW encoder hook is set.
  static bool IsLZWAvailable();

  void LoadEditedValues();
  void ShowEditedValues();
  // The live preview: the picture encoded into memory with the active page's
  // values and decoded into Img2. Scheduled 50 ms after a change (1000 ms
  // when Slow: a track bar or an edit), each change restarting the wait.
  void SchedulePreview(bool Changed, bool Slow);
  void CancelPreview();
  bool PreviewPending() const;
  void UpdatePreview();
  int64_t ResultSize() const { return FResultSize; }

  // "N/A" for 0 or less; bytes below 10240, else kilobytes rounded up.
  static String FormatFileSize(int64_t Size);
  // The size found by a file search, -1 when nothing is found.
  static int64_t GetFileSize(const String& FileName);
  // 100 when the view's image fits it or is empty, else the zoom that fits,
  // at most 5000.
  static double GetFitZoom(TImgView* View);
  void ZoomIn(TImgView* View);
  void ZoomOut(TImgView* View);

  // ---- Controls ----
  TPanel* Panel2 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* SizeBefore = nullptr;
  TLabel* SizeAfter = nullptr;
  TLabel* ZoomLabel = nullptr;
  TLabel* OriginalQuality = nullptr;
  TImgView* Img1 = nullptr;
  TImgView* Img2 = nullptr;
  TImgView* Img3 = nullptr;
  TSpeedButton* BntOverPreview = nullptr;
  TSpeedButton* BntLargePreview2 = nullptr;
  TSpeedButton* BntOriginalSize = nullptr;
  TSpeedButton* BestFit = nullptr;
  TSpeedButton* BntZoomIn = nullptr;
  TSpeedButton* BntZoomOut = nullptr;
  TSpeedButton* BntLargePreview1 = nullptr;
  TProgressBar* ProgressBar1 = nullptr;
  TPageControl* PageControl1 = nullptr;
  TTabSheet* TabSheetJPEG1 = nullptr;
  TTabSheet* TabSheetTIFF1 = nullptr;
  TTabSheet* TabSheetGIF1 = nullptr;
  TTabSheet* TabSheetBMP1 = nullptr;
  TTabSheet* TabSheetPCX1 = nullptr;
  TTabSheet* TabSheetPNG1 = nullptr;
  TTabSheet* TabSheetTGA1 = nullptr;
  TTabSheet* TabSheetJ20001 = nullptr;
  TLabel* Tips = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* BntReset = nullptr;
  // JPEG
  TTrackBar* TrackBar13 = nullptr;
  TEdit* Edit22 = nullptr;
  TUpDown* UpDown3 = nullptr;
  TComboBox* ComboBox13 = nullptr;
  TLabel* Label27 = nullptr;
  TComboBox* ComboBox1 = nullptr;
  TCheckBox* CheckBox2 = nullptr;
  TCheckBox* CheckBox3 = nullptr;
  // TIFF
  TComboBox* ComboBox2 = nullptr;
  TLabel* Label7 = nullptr;
  TComboBox* ComboBox3 = nullptr;
  TLabel* Label19 = nullptr;
  TComboBox* ComboBox4 = nullptr;
  // GIF
  TComboBox* ComboBox5 = nullptr;
  TCheckBox* CheckBox5 = nullptr;
  // BMP
  TComboBox* ComboBox6 = nullptr;
  TComboBox* ComboBox7 = nullptr;
  // PCX
  TComboBox* ComboBox8 = nullptr;
  TComboBox* ComboBox9 = nullptr;
  // PNG
  TComboBox* ComboBox10 = nullptr;
  TCheckBox* CheckBox6 = nullptr;
  TLabel* Label55 = nullptr;
  TComboBox* ComboBox11 = nullptr;
  TComboBox* ComboBox12 = nullptr;
  // TGA
  TComboBox* ComboBox14 = nullptr;
  TCheckBox* CheckBox1 = nullptr;
  // JPEG 2000
  TTrackBar* TrackBar1 = nullptr;
  TEdit* Edit15 = nullptr;
  TUpDown* UpDown4 = nullptr;
  TComboBox* ComboBox15 = nullptr;
  // ---- Components ----
  TImgIO* OriginalIOParam = nullptr;
  TTimer* MouseInteractTimer = nullptr;
  TTimer* UpdateTimer = nullptr;

  // ---- Handlers ----
  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void PageControl1Changing(TObject* Sender, bool& AllowChange);
  void PageControl1Change(TObject* Sender);
  void BntResetClick(TObject* Sender);
  void Button1Click(TObject* Sender);
  void TrackBar13Change(TObject* Sender);
  void Edit22Change(TObject* Sender);
  void TrackBar1Change(TObject* Sender);
  void Edit15Change(TObject* Sender);
  void ComboBox2Click(TObject* Sender);
  void ComboBox5Click(TObject* Sender);
  void ComboBox6Change(TObject* Sender);
  void ComboBox8Change(TObject* Sender);
  void ComboBox10Change(TObject* Sender);
  void ComboBox14Click(TObject* Sender);
  void UpdateTimerTimer(TObject* Sender);
  void MouseInteractTimerTimer(TObject* Sender);
  void Img1Progress(TObject* Sender, int32_t Per);
  void Img1ViewChange(TObject* Sender, int32_t Change);
  void Img2ViewChange(TObject* Sender, int32_t Change);
  void BntOriginalSizeClick(TObject* Sender);
  void BestFitClick(TObject* Sender);
  void ViewMouseWheel(TImgView* View, bool Up, bool& Handled);
  void ViewMouseMove(TImgView* View);
  void Img1KeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void ViewMouseDown(TObject* Sender, TMouseButton Button);
  void BntOverPreviewMouseDown(TObject* Sender, TMouseButton Button);
  void BntOverPreviewMouseUp(TObject* Sender, TMouseButton Button);
  void BntLargePreview1Click(TObject* Sender);

 private:
  void BuildControls();
  void BuildPreviewPanel();
  void BuildPages();
  void BuildJPEGPage();
  void BuildTIFFPage();
  void BuildGIFPage();
  void BuildBMPPage();
  void BuildPCXPage();
  void BuildPNGPage();
  void BuildTGAPage();
  void BuildJ2000Page();
  void BuildButtons();
  void BindEvents();
  void BindViewEvents();
  void AttachViewChange();
  void FollowView(TImgView* To, TImgView* From, int32_t State);
  void ComputePreview();
  void ShowFullPreview();
  void EnableSpeedButtons(bool Value);
  void FillCompressionItems();
  void ShowPages();
  void ApplyHeights();
  static void ShowAtFullSize(TImgView* View);

  void LoadTIFFValues();
  void LoadColorIndexes();
  void ShowTIFFValues();
  void EnableTIFFModel();
  void CoupleTIFFColors(TObject* Sender);
  void WritePage(TIOParamsVals& r);
  void WriteJPEG(TIOParamsVals& r);
  void WriteTIFF(TIOParamsVals& r);
  void WriteGIF(TIOParamsVals& r);
  void WriteBMP(TIOParamsVals& r);
  void WritePCX(TIOParamsVals& r);
  void WritePNG(TIOParamsVals& r);
  void WriteTGA(TIOParamsVals& r);
  void WriteJ2000(TIOParamsVals& r);
  void SetColorsIndex(int32_t Index, int32_t& Bits, int32_t& Samples);

  TIOParamsVals* FParams = nullptr;
  TIEPreviewPages FPages;
  TIOPreviewsValues FValues;
  bool FReady = false;
  bool FArmed = false;
  bool FTypingRate = false;
  bool FActivated = false;
  int32_t FViewSync = 0;
  int64_t FOriginalSize = 0;
  int64_t FResultSize = 0;
  String FBeforeCaption;
  TImgView* FSourceView = nullptr;
  int32_t FProgressBase = 0;
  int32_t FProgressDivisor = 1;
  uint8_t FMonoConversion = 1;
  bool FLockPreview = false;
  bool FSimplified = false;
  int32_t FPageControlHeight = 0;
  int32_t FFormHeight = 0;
  std::unique_ptr<TFont> FPreviewFont;
};

// Makes IEPreviewsDialogFactory create TfIOPreviews (the dialogs library's
// start-up routine calls it).
void IERegisterPreviewsDialog();
