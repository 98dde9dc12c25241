/*
 * Connects the batch tab to its conversion road. Overwrite and failure questions are answered
 * through message boxes. The tab's controls, settings and input tree become a job. Single files go
 * through the road with the convert dialog as progress. The road and its questions are built on
 * first use and then reused. Parameters and options come from the main form's settings, or from
 * defaults the tab owns when no settings are reachable.
 */
#include "app/convert/convertfile.h"

#include "app/batch/convertjob.h"
#include "app/convert/batchconverttab.h"
#include "app/convert/convertdialog.h"
#include "app/input/inputtree.h"
#include "app/input/stringcollection.h"
#include "app/main/bconvert.h"
#include "imaging/views/view/imgview.h"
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
  // Pending messages are handled after the box closes, before the run goes on.
  if (Application != nullptr) Application->ProcessMessages();
  switch (answer) {
    case mrYes: return TOverwriteReply::Yes;
    case mrCancel: return TOverwriteReply::Cancel;
    case mrNoToAll: return TOverwriteReply::NoToAll;
    case mrYesToAll: return TOverwriteReply::YesToAll;
    // Every other result, No included, counts as No.
    default: return TOverwriteReply::No;
  }
}

bool TMessageBoxQuestions::ShowError(const String& Text) {
  // Only Cancel returns false; OK goes on with the run.
  return FMessager->MessageDlg(Text, TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, 0) !=
         mrCancel;
}

TConvertRoad& TBatchConvertTab::Road() {
  // The questions object is owned by the tab and handed to the road as a raw pointer, so it must
  // live as long as the road.
  if (!FRoad) {
    FQuestions = std::make_unique<TMessageBoxQuestions>(Messager);
    FRoad = std::make_unique<TConvertRoad>(FQuestions.get(), [this](int32_t Slot) {
      // Slots from ctNotImage up take the run's own texts; lower slots read the string collection.
      return Slot >= ctNotImage ? ConvertRunText(Slot) : MyStringCollection->S(Slot);
    });
  }
  return *FRoad;
}

TPictovalSettings* TBatchConvertTab::ConvertSettings() const {
  if (FSettings != nullptr) return FSettings;
  auto* main = dynamic_cast<TBatchConvert*>(FMainForm);
  return main != nullptr ? main->Settings() : nullptr;
}

const TIOParas& TBatchConvertTab::LiveParas() const {
  TPictovalSettings* settings = ConvertSettings();
  if (settings != nullptr && settings->IOPara) return *settings->IOPara;
  // Created once and reused while no settings supply parameters; options below work the same way.
  if (!FOwnParas) FOwnParas = std::make_unique<TIOParas>();
  return *FOwnParas;
}

const TOptionsInfo& TBatchConvertTab::LiveOptions() const {
  TPictovalSettings* settings = ConvertSettings();
  if (settings != nullptr && settings->AdvancedOptions) return *settings->AdvancedOptions;
  if (!FOwnOptions) FOwnOptions = std::make_unique<TOptionsInfo>();
  return *FOwnOptions;
}

// The one place the tab's controls become a job.
TConvertJob TBatchConvertTab::MakeJob(const TOptionsInfo* Options) const {
  const TConvertSwitches switches{ChkAdvancedOptions->Checked(), ChkKeepDataTime->Checked(), BntAsk->Checked()};
  // Options passed in replace the live ones; a null pointer uses the live options.
  return MakeConvertJob(OutputFormat->ItemIndex(), LiveParas(), Options != nullptr ? *Options : LiveOptions(), switches,
                        RunOutput(), JobInputsOf(InputTree().TreeView));
}

bool TBatchConvertTab::CheckLosslessOnly() const { return MakeJob().Lossless; }

bool TBatchConvertTab::ConvertFile(const TConvertJob& Job, const String& Source, const String& Destination,
                                   bool Preview, TStream* Stream, TImgView* View) {
  TConvertRoad& c = Road();
  // Set on every call, so results go to whichever dialog the tab holds now.
  c.Progress = FConvertDialog;
  c.PreviewTarget = Preview ? PlannedDestination(Job, Source) : String();
  const bool result =
      c.ConvertFile(Job, Source, Destination, Preview, Stream, View != nullptr ? View->GetIEBitmap() : nullptr);
  // Only a preview refreshes the view.
  if (View != nullptr && Preview) View->Update();
  return result;
}
