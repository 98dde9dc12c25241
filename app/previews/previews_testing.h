// The main window with the convert tab, its advanced-options window and the
// preview windows registered: what the previews' tests start from.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/convert/batchconverttab.h"
#include "app/main/mainwindow_testing.h"
#include "app/options/advancedoptions.h"
#include "app/previews/previewforadjustments.h"
#include "app/settings/commonclass.h"
#include "imaging/io/core/ieimgio.h"

class TPreviewsTest : public TMainWindowTest {
 public:
  // Files go to a folder of their own, named Prefix and the process.
  explicit TPreviewsTest(const std::string& Prefix) {
    IEInitImageIO();
    RegisterBatchConvertTab();
    RegisterAdvancedOptionsWindow();
    RegisterPreviewWindows();
    Dir = std::filesystem::temp_directory_path() / (Prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
  }
  ~TPreviewsTest() override {
    RegisterAdjustmentsPreview(nullptr, nullptr);
    RegisterAdvancedOptionsFactory(nullptr);
    std::filesystem::remove_all(Dir);
  }
  // Boots with the advanced options switched on, their window made and
  // showing the live options.
  void BootDialog() {
    TProgramSettings program;
    std::unique_ptr<TPictovalSettings> s = NewPictovalSettings();
    s->UseAdvancedOptions = true;
    s->AdvancedPageNo = 5;
    StoreSettingsTexts(program, *s);
    Store(program);
    Boot();
    Tab = dynamic_cast<TBatchConvertTab*>(Form->ConvertTab());
    ASSERT_NE(Tab, nullptr);
    Dialog = dynamic_cast<TAdvancedOptionsWindow*>(Tab->AdvancedOptionsWindow()->Window());
    ASSERT_NE(Dialog, nullptr);
    Dialog->LoadOptions(Dialog->Options());
  }

  std::filesystem::path Dir;
  TBatchConvertTab* Tab = nullptr;
  TAdvancedOptionsWindow* Dialog = nullptr;
};
