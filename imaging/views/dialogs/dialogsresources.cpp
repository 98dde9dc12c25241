// The templates of the file dialogs, built in code.
#include "imaging/views/dialogs/dialogsresources.h"

#include "imaging/views/dialogs/ieopensavedlg.h"
#include "imaging/views/dialogs/iopreviews.h"
#include "platform/vcl/dialogs_manager.h"

void InitDialogGlyphs();  // generated from resources/

namespace {

// A visible child in control style holding only the placeholder where the
// file dialog puts its standard controls; the rest is room for our panels.
TDialogTemplate ChildTemplate(int32_t CX, int32_t CY, int32_t X, int32_t Width) {
  TDialogTemplate t;
  t.Style = DS_SETFONT | DS_CONTROL | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  t.CX = CX;
  t.CY = CY;
  t.FontName = "Helv";
  t.PointSize = 8;
  t.Items = {{"Static", stc32, "", WS_CHILD, 0, X, 4, Width, 145}};
  return t;
}

void RegisterTemplates() {
  RegisterDialogTemplate(IDD_IETEMPLATE, ChildTemplate(382, 181, 2, 278));
  RegisterDialogTemplate(IDD_IETEMPLATE1, ChildTemplate(288, 171, 10, 270));
}

}  // namespace

void InitDialogResources() {
  static const bool done = [] {
    InitDialogGlyphs();
    RegisterTemplates();
    IERegisterPreviewsDialog();
    return true;
  }();
  (void)done;
}
