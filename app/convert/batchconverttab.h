// The batch-convert tab (850 x 467): the shared file list and input tree of
// TInputTabBase, the output settings (format, folder, structure, advanced
// options, renaming, dates, overwrite question), the small preview and the
// start button. Its conversion run, output naming and option dialogs are
// built on the members kept here.
#pragma once

#include <cstdint>
#include <memory>

#include "app/batch/batchrunner.h"
#include "app/batch/convertroad.h"
#include "app/input/conversionhost.h"
#include "app/input/inputtabbase.h"

class IAdvancedOptionsWindow;
class TBatchConvertDialog;
class TImgView;
class TIOParas;
class TMessageBoxQuestions;
class TOptionsInfo;
class TOutputFormatOptions;
class TStream;
class TStringList;
class TMenuItem;
class TbsSkinCheckRadioBox;
class TbsSkinComboBox;
class TbsSkinCustomEdit;
class TbsSkinSpinEdit;
class TbsSkinStdLabel;
class TimgData;

class TBatchConvertTab : public TInputTabBase, public IConversionHost {
 public:
  TBatchConvertTab(TComponent* AOwner, TWinControl* AParent);
  ~TBatchConvertTab() override;
  const char* ClassName() const override { return "TBatchConvertTab"; }

  // ---- Settings ----
  // The controls from the live settings; setting the boxes runs their click
  // handlers, which show and hide what depends on them.
  void LoadControls(TPictovalSettings& Settings) override;
  // The controls back into the settings (the preview box writes its own key
  // when clicked).
  void StoreControls(TPictovalSettings& Settings) override;
  // The rename-help button, which one skin leaves plain.
  void SetPlainButtonsSkin(TbsSkinData* SkinData) override;
  // The output folder's edit is grey in skin 10, white in the others.
  void FollowSkinNumber() override;
  // The output folder edit completes folder names too.
  void FinishLoading() override;

  // ---- Handlers of the output side ----
  void DisplayFileNumberTimerTimer(TObject* Sender) override;
  void ChkSaveInSameFolderClick(TObject* Sender);
  void ChkRenameClick(TObject* Sender);
  void ContinueSNClick(TObject* Sender);
  void CreateFolder1Click(TObject* Sender);
  void TreeViewDblClick(TObject* Sender);
  void BntSelectFolderClick(TObject* Sender);
  void PP3Resize(TObject* Sender);

  // ---- The conversion run ----
  // Checks the input list, the output folder and the pattern, then runs
  // the conversion inside the modal progress dialog.
  void BntStartClick(TObject* Sender);
  // The run of the job Start made, from the progress dialog's timer.
  void RunBatch();
  // A job from the controls as they are, the live output options, the
  // advanced options Options (nil: the live ones) and the input list; its
  // output folder is the one Start would take, without its questions.
  TConvertJob MakeJob(const TOptionsInfo* Options) const override;
  TConvertJob MakeJob() const { return MakeJob(nullptr); }
  String PlannedDestination(const TConvertJob& Job, const String& Source) override;
  String PlannedDestination(const String& Source) { return PlannedDestination(MakeJob(), Source); }
  // One file of Job. In preview mode the text's variables name the planned
  // destination.
  bool ConvertFile(const TConvertJob& Job, const String& Source, const String& Destination, bool Preview,
                   TStream* Stream, TImgView* View) override;
  // The same with a job made now.
  bool ConvertFile(const String& Source, const String& Destination, bool Preview, TStream* Stream, TImgView* View) {
    return ConvertFile(MakeJob(), Source, Destination, Preview, Stream, View);
  }
  TBatchConvertDialog* ConvertDialog() const { return FConvertDialog; }
  // The conversion road the entry points above run, made on first use.
  TConvertRoad& Road();
  String LastFailure() const override { return FRoad ? FRoad->Failure : String(); }
  TSize LastSourceSize() const override { return FRoad ? TSize{FRoad->SourceWidth, FRoad->SourceHeight} : TSize{}; }
  // Whether a job made now takes the lossless JPEG crop.
  bool CheckLosslessOnly() const;

  // ---- Handlers of the options, naming and preview controls ----
  void bsSkinButton3Click(TObject* Sender);
  // The naming controls: the counter start shows only for a pattern with a
  // "#"; the "?" button explains the pattern.
  void NameEditChange(TObject* Sender);
  void BntRenameClick(TObject* Sender);
  // The output-format options dialog, created on first use (owned by the
  // main window, editing the live output parameters); nullptr without
  // live settings.
  TOutputFormatOptions* OutputFormatOptions();
  // The advanced-options window, made by the registered factory the first
  // time the box is ticked; nullptr before that or without a factory.
  IAdvancedOptionsWindow* AdvancedOptionsWindow() const { return FAdvancedOptionsWindow; }
  void ChkAdvancedOptionsClick(TObject* Sender);
  void BntAdvancedOptionsClick(TObject* Sender);
  void Preview1Click(TObject* Sender);
  void BntPreviewClick(TObject* Sender);

  // ---- Controls of this tab ----
  TbsSkinComboBox* OutputFormat = nullptr;
  TbsSkinButton* bsSkinButton3 = nullptr;  // output-format options
  TbsSkinCheckRadioBox* ChkSaveInSameFolder = nullptr;
  TbsSkinCustomEdit* OutputFolder = nullptr;
  TbsSkinButton* BntSelectFolder = nullptr;
  TbsSkinStdLabel* OriFolderTips = nullptr;
  TbsSkinCheckRadioBox* ChkFolderStructure = nullptr;
  TbsSkinCheckRadioBox* ChkAdvancedOptions = nullptr;
  TbsSkinButton* BntAdvancedOptions = nullptr;
  TbsSkinCheckRadioBox* ChkRename = nullptr;
  TbsSkinComboBox* NameEdit = nullptr;
  TbsSkinSpinEdit* StartFromNO = nullptr;
  TbsSkinButton* BntRename = nullptr;
  TbsSkinStdLabel* CaseLabel = nullptr;
  TbsSkinComboBox* CaseList = nullptr;
  TbsSkinCheckRadioBox* ContinueSN = nullptr;
  TbsSkinCheckRadioBox* ChkKeepDataTime = nullptr;
  TbsSkinCheckRadioBox* BntAsk = nullptr;  // ask before overwriting
  TMenuItem* Preview1 = nullptr;
  TMenuItem* CreateFolder1 = nullptr;
  // The hidden view of the before/after preview.
  TImgView* ImgViewTemp = nullptr;

 protected:
  void BuildOutputControls();
  void BindOutputEvents();
  void SetTexts();
  bool CheckStart();
  bool CreateOutputFolder();
  // The outputs and naming from the controls; the output folder as the
  // edit holds it, taken against the browsed folder.
  TRunOutput RunOutput() const;
  TBatchRunner& Runner();
  void ShowConvertDialog();

  // State of the conversion run and of its dialogs.
  std::unique_ptr<TimgData> FExifReader;
  std::unique_ptr<TStringList> FTextLines;
  IAdvancedOptionsWindow* FAdvancedOptionsWindow = nullptr;
  TOutputFormatOptions* FOutputFormatOptions = nullptr;
  bool FBesideSource = false;
  String FOutputFolder;
  // The job of the run Start opened; nil between runs.
  std::unique_ptr<const TConvertJob> FJob;
  TBatchConvertDialog* FConvertDialog = nullptr;
  std::unique_ptr<TMessageBoxQuestions> FQuestions;
  std::unique_ptr<TConvertRoad> FRoad;
  std::unique_ptr<TBatchRunner> FRunner;
  // The settings the conversion reads: the attached ones, else the main
  // window's; nil for a tab on its own.
  TPictovalSettings* ConvertSettings() const;
  // The live options, or the tab's own defaults without settings.
  const TIOParas& LiveParas() const;
  const TOptionsInfo& LiveOptions() const;

  // Output and advanced options when no settings are attached (a tab on its own).
  mutable std::unique_ptr<TIOParas> FOwnParas;
  mutable std::unique_ptr<TOptionsInfo> FOwnOptions;
};

// Makes the convert tab the main window's page 0.
void RegisterBatchConvertTab();
