// The save dialog and its format-options form on real windows under a
// private X server, one run per options page: the type chosen, Options
// clicked, one control of the page changed and OK pressed on the form, then
// the save dialog cancelled, which gives the attached record back. The steps
// run from a timer inside the modal loops. Every wait is bounded.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>

#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/views/dialogs/ieopensavedlg.h"
#include "imaging/views/dialogs/iopreviews.h"
#include "imaging/views/dialogs/xvfb/dialogs_xvfb_testing.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/vcl/comctrls_tabs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/xvfb/dialog_driver_testing.h"

namespace {

// The options every page can change, as one text.
std::string Options(const TIOParamsVals& r) {
  return std::to_string(r.FileType) + " q" + std::to_string(r.JPEGQuality) + " p" + std::to_string(r.JPEGProgressive) +
         " t" + std::to_string(int32_t(r.TIFFCompression)) + " g" + std::to_string(r.GIFInterlaced) + " b" +
         std::to_string(r.BMPCompression) + " x" + std::to_string(r.PCXCompression) + " n" +
         std::to_string(r.PNGInterlaced) + " a" + std::to_string(r.TGACompressed) + " j" +
         std::to_string(r.J2000ColorSpace);
}

struct TPageCase {
  const char* Name;  // the test's name and the extension
  const char* Page;  // the page the form shows
  // The page's control the run changes.
  std::function<TWinControl*(TfIOPreviews*)> Control;
};

// A check box toggles on a click; a list takes a neighbouring item from the
// arrow keys.
const TPageCase kPages[] = {
    {"jpg", "JPEG", [](TfIOPreviews* f) -> TWinControl* { return f->CheckBox3; }},
    {"tif", "TIFF", [](TfIOPreviews* f) -> TWinControl* { return f->ComboBox2; }},
    {"gif", "GIF", [](TfIOPreviews* f) -> TWinControl* { return f->CheckBox5; }},
    {"bmp", "BMP", [](TfIOPreviews* f) -> TWinControl* { return f->ComboBox6; }},
    {"pcx", "PCX", [](TfIOPreviews* f) -> TWinControl* { return f->ComboBox8; }},
    {"png", "PNG", [](TfIOPreviews* f) -> TWinControl* { return f->CheckBox6; }},
    {"tga", "TGA", [](TfIOPreviews* f) -> TWinControl* { return f->CheckBox1; }},
    {"jp2", "JPEG2000", [](TfIOPreviews* f) -> TWinControl* { return f->ComboBox15; }},
};

class SaveImgDialogXvfb : public TDialogsXvfbTest<::testing::TestWithParam<TPageCase>> {};

// The options form while it shows: the active form, or, before the server
// has given it the focus, the screen's shown form of that class.
TfIOPreviews* OptionsForm() {
  if (auto* f = dynamic_cast<TfIOPreviews*>(Screen->ActiveCustomForm()); f != nullptr && f->Visible()) return f;
  for (int32_t i = 0; i < Screen->CustomFormCount(); ++i)
    if (auto* f = dynamic_cast<TfIOPreviews*>(Screen->CustomForms(i)); f != nullptr && f->Visible()) return f;
  return nullptr;
}

TEST_P(SaveImgDialogXvfb, OptionsPageThenCancel) {
  const TPageCase& page = GetParam();
  TIEBitmap picture;
  picture.Allocate(120, 90, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < 90; ++y)
    for (int32_t x = 0; x < 120; ++x) *picture.PixelRGB(x, y) = TRGB{uint8_t(x * 2), uint8_t(y * 2), uint8_t(x + y)};
  TImgIO io;
  io.SetIEBitmap(&picture);
  const std::string before = Options(io.Params());

  TSaveImgDialog dialog(nullptr);
  dialog.SetInitialDir(std::getenv("HOME"));
  dialog.SetAttachedImgIO(&io);
  dialog.SetFileName("a.jpg");
  const String filter = dialog.BuildFilter(true);
  dialog.SetFilterIndex(IEFilterIndexOfFile(filter, "a.jpg"));
  const int32_t type = IEFilterIndexOfFile(filter, std::string("a.") + page.Name);
  const std::string ext = std::string(".") + page.Name;
  std::string during, formShown;
  bool savedDialog = false, savedForm = false;
  TDriver driver(TDialogKind::dkSave,
                 {Settled(),
                  [&](HWND d) {
                    HWND types = GetDlgItem(d, cmb1);
                    SendMessage(types, CB_SETCURSEL, WPARAM(type - 1), 0);
                    SendMessage(d, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
                    return true;
                  },
                  [&](HWND d) { return GetDlgItemTextString(d, edt1) == "a" + ext; }, Settled(),
                  Screenshot(std::string("savedialog-") + page.Name + ".png", &savedDialog),
                  ClickOn([&](HWND) { return dialog.AdvancedButton()->Handle(); }),
                  [&](HWND) { return OptionsForm() != nullptr; }, Settled(),
                  [&](HWND) {
                    TfIOPreviews* f = OptionsForm();
                    formShown = f->PageControl1->ActivePage()->Caption();
                    // A list takes the keyboard: an open drop-down would hold the mouse.
                    if (dynamic_cast<TComboBox*>(page.Control(f)) != nullptr)
                      page.Control(f)->SetFocus();
                    else
                      ClickOn(page.Control(f));
                    return true;
                  },
                  [&](HWND) {
                    auto* combo = dynamic_cast<TComboBox*>(page.Control(OptionsForm()));
                    if (combo == nullptr) return true;
                    return Press(combo->ItemIndex() > 0 ? "Up" : "Down");
                  },
                  Settled(), Screenshot(std::string("optionsform-") + page.Name + ".png", &savedForm),
                  // OK clicked again after a while when a closing list took the click.
                  [&, ticks = 0](HWND) mutable {
                    if (TfIOPreviews* f = OptionsForm()) {
                      if (ticks++ % 20 == 0) ClickOn(f->Button1);
                      return false;
                    }
                    during = Options(io.Params());
                    return true;
                  },
                  ClickOn([](HWND d) { return GetDlgItem(d, IDCANCEL); })});
  EXPECT_FALSE(dialog.Execute());
  EXPECT_FALSE(driver.TimedOut()) << driver.Hang();
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(formShown, page.Page);
  EXPECT_NE(during, Options(io.Params())) << "OK on the form changed the record while the dialog ran";
  EXPECT_EQ(Options(io.Params()), before);
  EXPECT_TRUE(savedDialog);
  EXPECT_TRUE(savedForm);
  ExpectPngcheckPasses(gWorld->OutDir + "/savedialog-" + page.Name + ".png");
  ExpectPngcheckPasses(gWorld->OutDir + "/optionsform-" + page.Name + ".png");
}

INSTANTIATE_TEST_SUITE_P(Pages, SaveImgDialogXvfb, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<TPageCase>& i) { return std::string(i.param.Name); });

}  // namespace
