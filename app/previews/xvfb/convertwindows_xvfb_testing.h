// A window test of the main window with the convert tab, the advanced
// options window and the preview windows registered as the program
// registers them, and their factories cleared after each test.
#pragma once

#include "app/convert/advancedoptionshost.h"
#include "app/convert/batchconverttab.h"
#include "app/main/xvfb_road_testing.h"
#include "app/options/advancedoptions.h"
#include "app/previews/previewforadjustments.h"

class TConvertWindowsXvfbTest : public TMainWindowXvfbTest {
 protected:
  void SetUp() override {
    TMainWindowXvfbTest::SetUp();
    if (!Ready()) return;
    RegisterBatchConvertTab();
    RegisterAdvancedOptionsWindow();
    RegisterPreviewWindows();
  }
  void TearDown() override {
    RegisterAdvancedOptionsFactory(nullptr);
    RegisterAdjustmentsPreview(nullptr, nullptr);
    TMainWindowXvfbTest::TearDown();
  }
};
