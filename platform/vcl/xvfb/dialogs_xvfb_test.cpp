// The dialogs on real windows under a private X server: each dialog runs its
// own modal loop on the SDL2 backend while a timer of the test drives it
// with real input through XTest, once the dialog has painted. A screenshot
// grabbed from the server is kept in the output folder and must pass
// pngcheck. Every wait is bounded.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/backends/sdl_backend.h"
#include "platform/gui/backends/xvfb/x11_probe.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/graphics.h"
#include "platform/gui/win_internal.h"
#include "platform/gui/win_readback.h"
#include "platform/gui/windows.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/dialogs_file.h"
#include "platform/vcl/dialogs_manager.h"
#include "platform/vcl/dialogs_msgbox.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/xvfb/dialog_driver_testing.h"
#include "platform/vcl/xvfb/xvfb_forms_testing.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

class DlgXvfb : public TXvfbFormsTest<> {
 protected:
  void SetUp() override {
    TXvfbFormsTest::SetUp();
    if (!Ready()) return;
    App->SetTitle("Pictoval");
    InstallPlainMessageBox();
  }
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    TXvfbFormsTest::TearDown();
  }
};

TEST_F(DlgXvfb, MessageBoxAnsweredByARealClick) {
  bool saved = false;
  TDriver driver(TDialogKind::dkMessageBox, {Settled(), Screenshot("messagebox.png", &saved),
                                             ClickOn([](HWND box) { return GetDlgItem(box, IDNO); })});
  const int32_t answer = App->MessageBox("Replace the existing file?", "Pictoval", MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_FALSE(driver.TimedOut()) << driver.Hang();
  EXPECT_EQ(answer, IDNO);
  EXPECT_TRUE(saved);
  ExpectPngcheckPasses(gWorld->OutDir + "/messagebox.png");
}

TEST_F(DlgXvfb, OpenDialogTakesATypedPathAndEnter) {
  const std::string dir = std::string(std::getenv("HOME")) + "/xvfb-open";
  mkdir(dir.c_str(), 0755);
  const std::string fixture = dir + "/sample-1.png";
  std::ofstream(fixture) << "not really a picture";
  std::ofstream(dir + "/other.png") << "x";

  bool saved = false;
  auto nameBox = [](HWND dialog) { return GetDlgItem(dialog, 0x480); };
  TDriver driver(
      TDialogKind::dkOpen,
      {Settled(), ClickOn(nameBox), [&](HWND dialog) { return GetFocus() == nameBox(dialog) && TypeKeys(fixture); },
       [&](HWND dialog) { return GetDlgItemTextString(dialog, 0x480) == fixture; }, Settled(),
       Screenshot("opendialog.png", &saved),
       [](HWND) { return gWorld->Input.Key("Return", true) && gWorld->Input.Key("Return", false); }});
  OPENFILENAME ofn;
  static const char kFilter[] = "Pictures\0*.png;*.jpg\0All files\0*.*\0";
  ofn.lpstrFilter = String(kFilter, sizeof kFilter);  // with the final NUL
  ofn.lpstrInitialDir = dir;
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
  const bool ok = GetOpenFileName(&ofn);
  EXPECT_FALSE(driver.TimedOut()) << driver.Hang();
  EXPECT_TRUE(ok);
  EXPECT_EQ(ofn.lpstrFile, fixture);
  EXPECT_TRUE(saved);
  ExpectPngcheckPasses(gWorld->OutDir + "/opendialog.png");
}

}  // namespace
