// The tab's handlers of the advanced-options window and the before/after
// preview. Both windows come from factories registered by the libraries
// above (advancedoptionshost.h, previewopener.h).
#include <algorithm>

#include "app/options/advancedoptionshost.h"
#include "app/convert/batchconverttab.h"
#include "app/input/previewopener.h"
#include "platform/gui/win_menus.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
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
  if (FAdvancedOptionsWindow == nullptr) return;
  Guarded([&] {
    if (FAdvancedOptionsWindow->Window()->ShowModal() == mrOk) SaveSettings();
  });
}

namespace {

// The selected node is shown first, or the first one with nothing selected.
// Folders alone give nothing to convert: Start says the list is empty.
void OpenConversionPreview(TBatchConvertTab& Tab, const String& Caption) {
  if (Tab.FileCount() <= 0) return Tab.BntStartClick(nullptr);
  const int32_t count = Tab.InputCount();
  Tab.OutputFormatOptions();
  Tab.PreviewMemory().ShowFirst(std::max(Tab.SelectedInputIndex(), 0), count);
  TPreviewRequest request;
  request.Caption = StripHotkey(Caption);
  request.Memory = &Tab.PreviewMemory();
  OpenPreviewWindow(Tab.MainForm(), request);
}

}  // namespace

void TBatchConvertTab::Preview1Click(TObject*) {
  Guarded([&] { OpenConversionPreview(*this, Preview1->Caption()); });
}

void TBatchConvertTab::BntPreviewClick(TObject*) {
  Guarded([&] { OpenConversionPreview(*this, BntPreview->Caption()); });
}
