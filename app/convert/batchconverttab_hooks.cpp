// The tab's handlers of the advanced-options window and the before/after
// preview. The advanced-options window comes from the factory registered with
// advancedoptionshost.h; the program has no preview window yet, so its button
// does nothing.
#include "app/convert/advancedoptionshost.h"
#include "app/convert/batchconverttab.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "platform/vcl/forms.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"

// The window is made the first time the box is ticked, on the stored page;
// it lives with the main window from then on.
void TBatchConvertTab::ChkAdvancedOptionsClick(TObject*) {
  BntAdvancedOptions->SetVisible(ChkAdvancedOptions->Checked());
  if (!ChkAdvancedOptions->Checked() || FAdvancedOptionsWindow != nullptr || FSettings == nullptr) return;
  const TAdvancedOptionsFactory factory = FindAdvancedOptionsFactory();
  if (!factory) return;
  Guarded([&] {
    // While the settings load, the main window is already the tab's owner
    // but not yet its host.
    TComponent* owner = FMainForm != nullptr ? static_cast<TComponent*>(FMainForm) : Owner();
    FAdvancedOptionsWindow = factory(owner != nullptr ? owner : this, *this);
    const int32_t page = FSettings->AdvancedPageNo;
    if (FAdvancedOptionsWindow != nullptr && page >= 0 && page < FAdvancedOptionsWindow->PageCount())
      FAdvancedOptionsWindow->SetActivePageIndex(page);
  });
}

void TBatchConvertTab::BntAdvancedOptionsClick(TObject*) {
  if (FAdvancedOptionsWindow != nullptr) Guarded([&] { FAdvancedOptionsWindow->Window()->ShowModal(); });
}

void TBatchConvertTab::Preview1Click(TObject*) {}

void TBatchConvertTab::BntPreviewClick(TObject*) {}
