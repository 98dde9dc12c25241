#include "app/convert/convertfile.h"

#include "app/batch/losslesscrop.h"
#include "app/batch/outputformat.h"
#include "app/batch/pipeline.h"
#include "app/convert/batchconverttab.h"
#include "app/convert/convertdialog.h"
#include "app/input/stringcollection.h"
#include "app/main/bconvert.h"
#include "app/settings/commonclass.h"
#include "platform/vcl/forms.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinmessage.h"

TOverwriteReply TMessageBoxQuestions::AskOverwrite(const String& Text) {
  const int32_t answer = FMessager->MessageDlg(Text, TMsgDlgType::mtConfirmation,
                                               TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel,
                                                              TMsgDlgBtn::mbNoToAll, TMsgDlgBtn::mbYesToAll},
                                               0);
  if (Application != nullptr) Application->ProcessMessages();
  switch (answer) {
    case mrYes: return TOverwriteReply::Yes;
    case mrCancel: return TOverwriteReply::Cancel;
    case mrNoToAll: return TOverwriteReply::NoToAll;
    case mrYesToAll: return TOverwriteReply::YesToAll;
    default: return TOverwriteReply::No;
  }
}

bool TMessageBoxQuestions::ShowError(const String& Text) {
  return FMessager->MessageDlg(Text, TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, 0) !=
         mrCancel;
}

TConvertRoad& TBatchConvertTab::Road() {
  if (!FRoad) {
    FQuestions = std::make_unique<TMessageBoxQuestions>(Messager);
    FRoad = std::make_unique<TConvertRoad>(FQuestions.get(), [this](int32_t Slot) {
      return Slot >= ctNotImage ? ConvertRunText(Slot) : MyStringCollection->S(Slot);
    });
    FRoad->LoadPsd = &TInputTabBase::LoadPsdIntoView;
    // The live options are read for every file: the dialog edits them between runs.
    FPipelineState = std::make_unique<TPipelineState>();
    FRoad->ApplyAdvancedOptions = [this](TImgView& Img, TStepNotes& Notes) {
      FPipelineState->Source = FRoad->CurrentSource;
      FPipelineState->Target = FRoad->CurrentTarget;
      ApplyAdvancedOptions(Img, LiveOptions(), OutputFormatRow(OutputFormat->ItemIndex()), FPipelineState.get(),
                           &Notes);
    };
    FRoad->LosslessCrop = [this](TImgView& Img, const String& Source, const String& Target) {
      return LosslessCropFile(Img, LiveOptions(), Source, Target);
    };
  }
  return *FRoad;
}

TPictovalSettings* TBatchConvertTab::ConvertSettings() const {
  if (FSettings != nullptr) return FSettings;
  auto* main = dynamic_cast<TBatchConvert*>(FMainForm);
  return main != nullptr ? main->Settings() : nullptr;
}

TOptionsInfo& TBatchConvertTab::LiveOptions() {
  TPictovalSettings* settings = ConvertSettings();
  if (settings != nullptr && settings->AdvancedOptions) return *settings->AdvancedOptions;
  if (!FOwnOptions) FOwnOptions = std::make_unique<TOptionsInfo>();
  return *FOwnOptions;
}

bool TBatchConvertTab::CheckLosslessOnly() {
  FLossless = ::CheckLosslessOnly(LiveOptions(), OutputFormat->ItemIndex(), ChkAdvancedOptions->Checked());
  return FLossless;
}

bool TBatchConvertTab::ConvertFile(const String& Source, const String& Destination, bool Preview, TStream* Stream,
                                   TImgView* View) {
  TConvertRoad& c = Road();
  auto* main = dynamic_cast<TBatchConvert*>(FMainForm);
  TPictovalSettings* settings = ConvertSettings();
  if (settings != nullptr && settings->IOPara) {
    c.Paras = settings->IOPara.get();
  } else {
    if (!FOwnParas) FOwnParas = std::make_unique<TIOParas>();
    c.Paras = FOwnParas.get();
  }
  c.Progress = FConvertDialog;
  c.Switches = TConvertSwitches{&OutputFormatRow(OutputFormat->ItemIndex()), ChkAdvancedOptions->Checked(),
                                ChkKeepDataTime->Checked(), BntAsk->Checked()};
  c.OverwriteAnswer = FOverwriteAnswer;
  c.Lossless = FLossless;
  c.BesideSource = FBesideSource;
  c.PreviewTarget = Preview ? PlannedDestination(Source) : String();
  const bool result = c.ConvertFile(Source, Destination, Preview, Stream, View);
  FOverwriteAnswer = c.OverwriteAnswer;
  FCurrentSource = c.CurrentSource;
  FCurrentTarget = c.CurrentTarget;
  if (main != nullptr) {
    main->FSourceWidth = c.SourceWidth;
    main->FSourceHeight = c.SourceHeight;
  }
  return result;
}
