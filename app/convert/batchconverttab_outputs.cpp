// The tab's naming controls and its output-format button.
#include <algorithm>

#include "app/convert/batchconverttab.h"
#include "app/convert/outputformatoptions.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinspinedit.h"

// The start-number spin shows only when the pattern has a '#' counter and renaming is on; the
// rename button then moves past it, or takes its place when it is hidden.
void TBatchConvertTab::NameEditChange(TObject*) {
  Guarded([&] {
    const bool counter = NameEdit->Text().find('#') != String::npos;
    StartFromNO->SetVisible(counter && ChkRename->Checked());
    // For example, with the spin at Left 100 and Width 50, the button goes to 152, leaving a
    // 2-pixel gap.
    BntRename->SetLeft(StartFromNO->Visible() ? StartFromNO->Left() + StartFromNO->Width() + 2 : StartFromNO->Left());
    DisplayFileNumberTimerTimer(this);
  });
}

void TBatchConvertTab::BntRenameClick(TObject*) {
  Guarded([&] {
    Messager->MessageDlg(MyStringCollection->S(4), TMsgDlgType::mtInformation, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
  });
}

// The dialog is made on first use, owned by the main window when there is one, else by the tab.
// Without live settings or their IOPara it stays nullptr.
TOutputFormatOptions* TBatchConvertTab::OutputFormatOptions() {
  if (FOutputFormatOptions == nullptr && FSettings != nullptr && FSettings->IOPara != nullptr)
    FOutputFormatOptions = new TOutputFormatOptions(FMainForm != nullptr ? static_cast<TComponent*>(FMainForm) : this,
                                                    *FSettings->IOPara, Messager->SkinData());
  return FOutputFormatOptions;
}

void TBatchConvertTab::bsSkinButton3Click(TObject*) {
  Guarded([&] {
    TOutputFormatOptions* dialog = OutputFormatOptions();
    if (dialog == nullptr) return;
    // The dialog opens on the page of the format chosen in the list, and settings are saved only
    // on OK.
    dialog->ShowFormatPage(OutputFormat->ItemIndex());
    if (dialog->ShowModal() == mrOk) SaveSettings();
  });
}
