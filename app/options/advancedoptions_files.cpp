// The bottom bar of the advanced-options window: option files, Reset all and
// the conversion preview, all through the component stream of TOptionsInfo.
#include <algorithm>
#include <memory>

#include "app/input/inputtabbase.h"
#include "app/input/inputtree.h"
#include "app/input/previewopener.h"
#include "app/input/stringcollection.h"
#include "app/options/advancedoptions.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "app/settings/optionsdata.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/streams.h"
#include "platform/gui/win_menus.h"
#include "platform/rtl/typinfo.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/dialogs_file.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinpagecontrol.h"

namespace {

// The option file's object; nil when the file cannot be read or holds
// another class.
std::unique_ptr<TOptionsInfo> ReadOptionFile(const String& FileName) {
  try {
    TMemoryStream file;
    file.LoadFromFile(FileName);
    std::unique_ptr<TComponent> read(ReadComponent(&file));
    if (dynamic_cast<TOptionsInfo*>(read.get()) == nullptr) return nullptr;
    return std::unique_ptr<TOptionsInfo>(static_cast<TOptionsInfo*>(read.release()));
  } catch (const Exception&) {
    return nullptr;
  }
}

}  // namespace

void TAdvancedOptionsWindow::SetUpOptionFileDialog(TOpenDialog* Dialog) const {
  Dialog->SetDefaultExt(MyStringCollection->S(14));
  Dialog->SetFilter(MyStringCollection->S(15));
  TOpenOptions options = Dialog->Options();
  options.Include(TOpenOption::ofNoChangeDir);
  Dialog->SetOptions(options);
}

void TAdvancedOptionsWindow::ShowFileError(int32_t Message, const String& FileName) {
  Messager->MessageDlg(FormatMessageArgs(MyStringCollection->S(Message), FileName), TMsgDlgType::mtError,
                       TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
}

// The values on screen become the live options before the file is chosen,
// so they stay even when the window is then cancelled.
void TAdvancedOptionsWindow::SaveToFileClick(TObject*) {
  Guarded([this] {
    auto dialog = std::make_unique<TSaveDialog>(this);
    SetUpOptionFileDialog(dialog.get());
    if (!StoreOptions() || !dialog->Execute()) return;
    const String path = dialog->FileName();
    if (FastFileExists(path) &&
        Messager->MessageDlg(FormatMessageArgs(MyStringCollection->S(10), path), TMsgDlgType::mtConfirmation,
                             TMsgDlgButtons{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, 0) != mrOk)
      return;
    SaveOptionFile(path);
  });
}

// Written whole in memory and committed by the safe writer: a failed write
// leaves the old file as it was, and the user is told.
void TAdvancedOptionsWindow::SaveOptionFile(const String& FileName) {
  try {
    TMemoryStream stream;
    WriteComponent(&stream, FOptions);
    stream.SaveToFile(FileName);
  } catch (const Exception& e) {
    ReportCurrentException();
    Messager->MessageDlg(FormatMessageArgs(MyStringCollection->S(20), FileName, e.Message()), TMsgDlgType::mtError,
                         TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
  }
}

// The file's values go to the controls only; OK makes them the live options.
void TAdvancedOptionsWindow::LoadFromFileClick(TObject*) {
  Guarded([this] {
    auto dialog = std::make_unique<TOpenDialog>(this);
    SetUpOptionFileDialog(dialog.get());
    if (!dialog->Execute()) return;
    const String path = dialog->FileName();
    if (!FastFileExists(path)) return ShowFileError(12, path);
    std::unique_ptr<TOptionsInfo> read = ReadOptionFile(path);
    if (!read) return ShowFileError(11, path);
    ShowOptions(*read);
  });
}

void TAdvancedOptionsWindow::ResetAllClick(TObject*) {
  Guarded([this] {
    TOptionsInfo defaults(nullptr);
    ShowOptions(defaults);
  });
}

void TAdvancedOptionsWindow::ShowOptions(TOptionsInfo& O) {
  SetRedrawLock(this, true);
  auto redraw = ScopeExit([this] { SetRedrawLock(this, false); });
  LoadOptions(O);
}

// The preview converts with a copy of the values on screen once they pass
// the checks; the live options are not touched.
void TAdvancedOptionsWindow::BntPreviewClick(TObject*) {
  Guarded([this] {
    if (FTab == nullptr || FTab->InputCount() == 0) return ShowInfo(13);
    auto focus = ScopeExit([this] { FocusLayerView(); });
    if (!ChecksPass()) return;
    SetPreviewItemIndex();
    TPreviewRequest request;
    request.Caption = StripHotkey(BntPreview->Caption());
    request.Options = Snapshot();
    request.Memory = &FTab->PreviewMemory();
    OpenPreviewWindow(Owner(), request);
  });
}

// The tab's selected file, else the one the last preview showed.
void TAdvancedOptionsWindow::SetPreviewItemIndex() {
  TPreviewMemory& memory = FTab->PreviewMemory();
  const int32_t selected = FTab->SelectedInputIndex();
  memory.ShowFirst(selected >= 0 ? selected : memory.ItemIndex, FTab->InputCount());
}

void TAdvancedOptionsWindow::FocusLayerView() {
  Guarded([this] {
    if (Pages->ActivePage() == TextPage && ImgView1->Visible()) SafeFocus(ImgView1);
    if (Pages->ActivePage() == WatermarkPage && ImgView2->Visible()) SafeFocus(ImgView2);
  });
}
