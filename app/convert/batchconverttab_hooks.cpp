// The tab's handlers of the advanced-options window and the before/after
// preview. The program has none of those windows, so the buttons do nothing;
// the advanced-options box still shows its button.
#include "app/convert/batchconverttab.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"

void TBatchConvertTab::ChkAdvancedOptionsClick(TObject*) {
  BntAdvancedOptions->SetVisible(ChkAdvancedOptions->Checked());
}

void TBatchConvertTab::BntAdvancedOptionsClick(TObject*) {}

void TBatchConvertTab::Preview1Click(TObject*) {}

void TBatchConvertTab::BntPreviewClick(TObject*) {}
