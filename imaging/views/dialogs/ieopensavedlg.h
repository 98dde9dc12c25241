// The image library's file dialogs as non-visual components. TIECommonDialog
// runs the platform file dialog task-modally and routes the messages of its
// child template window to the component; TOpenImgDialog is the open dialog
// enlarged by a template with a picture panel (the selected file in an image
// view, or all its frames in a thumbnail view) and information lines under
// the standard controls. TSaveImgDialog adds the options summary of an
// attached image I/O component and an Options button opening its
// format-options dialog.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/io/core/ieformats.h"
#include "imaging/model/containers/ieresample.h"
#include "imaging/model/pixels/iedefs.h"
#include "platform/vcl/dialogs_file.h"

class TButton;
class TCheckBox;
class TImgIO;
class TImgMIO;
class TImgMView;
class TImgView;
class TIOParamsVals;
class TLabel;
class TPanel;
class TProgressBar;
class TSpeedButton;
class TStringList;
class TTimer;

enum class TIEDBorderStyle : uint8_t { iepsDefault, iepsCropped, iepsCropShadow };

// The child templates of the file dialogs, registered by the dialogs
// library's start-up routine.
inline constexpr const char* IDD_IETEMPLATE = "IDD_IETEMPLATE";
inline constexpr const char* IDD_IETEMPLATE1 = "IDD_IETEMPLATE1";

class TIECommonDialog : public TCommonDialog {
 public:
  explicit TIECommonDialog(TComponent* AOwner);
  ~TIECommonDialog() override;
  const char* ClassName() const override { return "TIECommonDialog"; }

  TMsgLanguage MsgLanguage() const { return FMsgLanguage; }
  void SetMsgLanguage(TMsgLanguage Value) { FMsgLanguage = Value; }
  bool ShowPlacesBar() const { return FShowPlacesBar; }
  void SetShowPlacesBar(bool Value) { FShowPlacesBar = Value; }
  bool ExtendedDialog() const { return FExtendedDialog; }
  void SetExtendedDialog(bool Value) { FExtendedDialog = Value; }

 protected:
  // Runs DialogFunc task-modally with this component published for the hook,
  // which takes it at WM_INITDIALOG.
  bool RunDialog(const std::function<bool()>& DialogFunc);
  // The hook of the child template: attaches the published component at
  // WM_INITDIALOG and centres the file dialog at CDN_INITDONE.
  static intptr_t ExplorerHook(HWND hdlg, uint32_t msg, WPARAM wParam, LPARAM lParam);

  // Refreshed while the dialog shows; none unless a derived dialog makes one.
  TTimer* FTimer = nullptr;

 private:
  static TIECommonDialog*& CreationControl();

  TMsgLanguage FMsgLanguage = TMsgLanguage::msSystem;
  bool FShowPlacesBar = true;
  bool FExtendedDialog = true;
};

// The client size of the full-size preview for a picture of PictureSize on a
// screen of ScreenSize (each axis on its own): the picture's below the
// screen's, never less than 100.
TSize IEPreviewClientSize(TSize PictureSize, TSize ScreenSize);
// The colour count of a pixel layout: 16777216 for 4 samples of 8 bits (the
// alpha adds none), "2^n" above 32 bits, else 2^n in decimal.
String IEColorCountText(int32_t SamplesPerPixel, int32_t BitsPerSample);
// Bytes as shown in the information line: whole kilobytes rounded up with
// "," separators and " KB" from 1024 bytes, else the count and " byte".
String IEFileSizeText(int64_t Bytes);
// The 1-based filter entry whose patterns first hold the extension of
// FileName (1 when none does).
int32_t IEFilterIndexOfFile(const String& Filter, const String& FileName);
// The paths in the name buffer of the file dialog: with MultiSelect, a
// folder, NUL and each name (NUL-separated), or a single path.
std::vector<String> IEChosenNames(const String& Buffer, bool MultiSelect);
// The patterns of the 1-based entry of a "description|patterns|..." filter.
String IEFilterPattern(const String& Filter, int32_t Index);

class TOpenImgDialog : public TIECommonDialog {
 public:
  explicit TOpenImgDialog(TComponent* AOwner);
  ~TOpenImgDialog() override;
  const char* ClassName() const override { return "TOpenImgDialog"; }
  using TCommonDialog::Execute;
  bool Execute(HWND ParentWnd) override;

  // The filter of the formats the registry reads (Save: writes).
  String BuildFilter(bool Save = false) const;

  const String& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const String& Value) { FDefaultExt = Value; }
  // While the dialog is open: the path the dialog holds now.
  String GetFileName() const;
  String FileName() const { return GetFileName(); }
  void SetFileName(const String& Value) { FFileName = Value; }
  TStringList* Files() const { return FFiles.get(); }
  const String& Filter() const { return FFilter; }
  void SetFilter(const String& Value) { FFilter = Value; }
  // While the dialog is open: the type chosen now.
  int32_t GetFilterIndex() const;
  int32_t FilterIndex() const { return GetFilterIndex(); }
  void SetFilterIndex(int32_t Value) { FFilterIndex = Value; }
  const String& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const String& Value);
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(const TOpenOptions& Value) { FOptions = Value; }
  const String& Title() const { return FTitle; }
  void SetTitle(const String& Value) { FTitle = Value; }
  bool AutoSetFilter() const { return FAutoSetFilter; }
  void SetAutoSetFilter(bool Value) { FAutoSetFilter = Value; }
  bool AlwaysAnimate() const { return FAlwaysAnimate; }
  void SetAlwaysAnimate(bool Value);
  TIEDBorderStyle PreviewBorderStyle() const { return FPreviewBorderStyle; }
  void SetPreviewBorderStyle(TIEDBorderStyle Value);
  bool AutoAdjustDPI() const { return FAutoAdjustDPI; }
  void SetAutoAdjustDPI(bool Value) { FAutoAdjustDPI = Value; }
  bool FilteredAdjustDPI() const { return FFilteredAdjustDPI; }
  void SetFilteredAdjustDPI(bool Value) { FFilteredAdjustDPI = Value; }
  TResampleFilter GetZoomFilter() const;
  void SetZoomFilter(TResampleFilter Value);
  bool ShowAllFrames() const { return FShowAllFrames; }
  void SetShowAllFrames(bool Value) { FShowAllFrames = Value; }
  // Frames of the file shown now.
  int32_t FrameCount() const { return FFrameCount; }

  // The child controls, for hosts and derived dialogs.
  TPanel* PicturePanel() const { return FPicturePanel; }
  TSpeedButton* PreviewButton() const { return FPreviewButton; }
  TSpeedButton* PlayButton() const { return FPlayButton; }
  TImgView* ImgView() const { return FImgView; }
  TImgMView* ImgMView() const { return FImgMView; }
  TProgressBar* ProgressBar() const { return FProgressBar; }
  TLabel* PicLabel(int32_t Index) const { return FPicLabels[Index]; }
  TPanel* InfoPanel() const { return FInfoPanel; }
  TLabel* InfoLabel(int32_t Index) const { return FInfoLabels[Index]; }
  TCheckBox* PreviewCheck() const { return FPreviewCheck; }
  TButton* AdvancedButton() const { return FAdvancedButton; }
  TPanel* ParaPanel() const { return FParaPanel; }

  TCloseQueryEvent OnCanClose;
  TNotifyEvent OnFolderChange;
  TNotifyEvent OnSelectionChange;
  TNotifyEvent OnTypeChange;

 protected:
  // The platform dialog set-up, run and read-back shared by the open and
  // save dialogs.
  bool RunFileDialog(bool Save, HWND ParentWnd);
  void WndProc(TMessage& Message) override;
  void DoShow() override;
  void DoClose() override;
  virtual bool DoCanClose();
  virtual void DoFolderChange();
  virtual void DoSelectionChange();
  virtual void DoTypeChange();
  // Fills the five information labels from Params (nil empties them).
  void ShowImageInfo(const TIOParamsVals* Params);
  void ShowFullSizePreview();
  // The standard controls' placeholder in the child's client coordinates.
  TRect GetStaticRect() const;
  // The captions and hints of the child controls.
  void SetControlTexts();

  bool FPreviewEnabled = true;

 private:
  void CreateControls();
  void CreatePicturePanel();
  void CreateImageView();
  void CreateThumbnailView();
  void CreateInfoPanel();
  void PrepareFileDialog(OPENFILENAME& ofn, HWND ParentWnd);
  void ReadChosenNames(const String& Buffer);
  void HandleNotify(TMessage& Message);
  void CanCloseNotify(TMessage& Message, const OPENFILENAME* Ofn);
  void TypeChangeNotify(const OPENFILENAME* Ofn);
  void PlacePanels();
  void FitPictureLabels();
  void ClearPreview();
  // Valid ends false when the file gave no picture (a failed load).
  void LoadPreview(const String& Path, bool& Valid);
  bool FramesWanted(const String& Path, int32_t FileType) const;
  bool ShowFrames(const String& Path, int32_t FileType);
  bool ShowSinglePicture(const String& Path, int32_t FileType);
  void ShowHeaderOnly(const String& Path);
  void MoveProgressBar(TWinControl* View);
  void AutoFitPreview();
  void RestoreThumbnailSize();
  void PreviewCheckClick(TObject* Sender);
  void PlayButtonClick(TObject* Sender);
  void PreviewButtonClick(TObject* Sender);
  void ThumbnailSelect(TObject* Sender, int32_t Index);
  void LoaderProgress(TObject* Sender, int32_t Percent);
  void ApplyBorderStyle();

  String FDefaultExt;
  String FFileName;
  std::unique_ptr<TStringList> FFiles;
  String FFilter;
  int32_t FFilterIndex = 1;
  String FInitialDir;
  TOpenOptions FOptions{TOpenOption::ofHideReadOnly};
  String FTitle;
  bool FAutoSetFilter = true;
  bool FAlwaysAnimate = false;
  TIEDBorderStyle FPreviewBorderStyle = TIEDBorderStyle::iepsDefault;
  bool FAutoAdjustDPI = false;
  bool FFilteredAdjustDPI = false;
  bool FShowAllFrames = true;

  int32_t FCurFilterIndex = 1;
  String FCurPattern;
  String FCurDefExt;
  bool FBusy = false;
  int32_t FFrameIndex = 0;
  int32_t FFrameCount = 0;
  int64_t FFileSize = 0;

  TPanel* FPicturePanel = nullptr;
  TSpeedButton* FPreviewButton = nullptr;
  TSpeedButton* FPlayButton = nullptr;
  TImgView* FImgView = nullptr;
  TImgMView* FImgMView = nullptr;
  TProgressBar* FProgressBar = nullptr;
  TLabel* FPicLabels[3] = {};
  TPanel* FInfoPanel = nullptr;
  TLabel* FInfoLabels[2] = {};
  TCheckBox* FPreviewCheck = nullptr;
  TButton* FAdvancedButton = nullptr;
  TPanel* FParaPanel = nullptr;
};

enum class TIESaveDlgOpt : uint8_t { sdShowPreview, sdShowAdvanced };
using TIESaveDlgOpts = Set<TIESaveDlgOpt>;

// The options summary of a record saved as FileType: "JPEG: Quality = 80",
// "GIF: 256 Colors" and the like; empty for formats without one.
String IESaveOptionsSummary(const TIOParamsVals& Params, int32_t FileType);
// The extension of a filter pattern, from its first "." up to its first
// ";": ".jpg" from "*.jpg;*.jpeg". None for a wildcard extension.
String IEPatternExtension(const String& Pattern);

class TSaveImgDialog : public TOpenImgDialog {
 public:
  explicit TSaveImgDialog(TComponent* AOwner);
  ~TSaveImgDialog() override;
  const char* ClassName() const override { return "TSaveImgDialog"; }
  using TCommonDialog::Execute;
  bool Execute(HWND ParentWnd) override;

  TIESaveDlgOpts ExOptions() const { return FExOptions; }
  void SetExOptions(TIESaveDlgOpts Value) { FExOptions = Value; }
  TComponent* AttachedImgIO() const { return FAttachedImgIO; }
  // Takes a TImgIO, TImgMIO, TImgMView or TImgView; anything else, nil
  // included, leaves the attachment as it is.
  void SetAttachedImgIO(TComponent* Value);

  // The option pages and file-type code of the format of the name typed
  // now (or of DefaultExt, or of the current pattern); none for an unknown one.
  void CurrentFormat(TIEPreviewPages& Pages, int32_t& FileType) const;
  void UpdateOptionsSummary();
  void AdvancedClick(TObject* Sender);
  // The name box's extension follows the chosen type.
  virtual void SetExtensionFromType();

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DoTypeChange() override;

 private:
  // The I/O component behind a TImgIO or TImgView; nil for the others.
  TImgIO* AttachedIO() const;
  // The multi-image I/O behind a TImgMIO or TImgMView; nil for the others.
  TImgMIO* AttachedMIO() const;
  // The records Cancel restores: the I/O component's, or every frame's.
  std::vector<TIOParamsVals*> AttachedRecords() const;
  void PlaceOptionControls();
  String CurrentPattern() const;

  TIESaveDlgOpts FExOptions{TIESaveDlgOpt::sdShowPreview, TIESaveDlgOpt::sdShowAdvanced};
  TComponent* FAttachedImgIO = nullptr;
  // Copies of the attached records while the dialog runs.
  std::vector<std::unique_ptr<TIOParamsVals>> FSaved;
};
