// Test support (included by *_test.cpp only): the advanced-options window
// over a live options object in a headless skin kit, and values unlike the
// defaults for every property.
#pragma once

#include "app/options/advancedoptions.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include "app/input/stringcollection.h"
#include "app/settings/commonclass.h"
#include "app/settings/settings_testing.h"
#include "platform/gui/headless.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/slider.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "skin/engine/data/storedskin.h"

namespace fs = std::filesystem;

namespace advopttest {

// RunModal passes this caption to ExpectModalForm, so a script expects the advanced-options window
// by its caption.
constexpr const char* kCaption = "Advanced properties";

// Each test gets a fresh temporary folder, a live TOptionsInfo and a window built over it; SetUp
// and TearDown keep these in step.
class AdvancedOptions : public TSkinKitTest {
 public:
  // The skin kit comes first because the window's constructor takes its skin. Image I/O and the
  // settings classes are registered before the window is built.
  void SetUp() override {
    TSkinKitTest::SetUp();
    IEInitImageIO();
    RegisterConvertSettingsClasses();
    // The process id in the name gives each test process its own folder.
    Dir = fs::temp_directory_path() / ("advopt-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    Dialog = std::make_unique<TAdvancedOptionsWindow>(nullptr, Options, Skin.get());
    Dialog->SetProgramFolder(Dir.string());
  }
  void TearDown() override {
    // The window goes first, before its folder and the skin kit it uses are torn down.
    Dialog.reset();
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of TearDown.
    fs::remove_all(Dir, ec);
    TSkinKitTest::TearDown();
  }
  // A small picture file (a white 8 x 6 PNG with a red corner).
  String Picture(const String& Name) {
    // The file is written under Dir and its full path returned; Fill(255) whitens the picture
    // before the one corner pixel is set.
    const String path = (Dir / Name).string();
    TImgIO io(nullptr);
    io.IEBitmap()->Allocate(8, 6, TIEPixelFormat::ie24RGB);
    io.IEBitmap()->Fill(255);
    *io.IEBitmap()->PixelRGB(0, 0) = TRGB{0, 0, 255};
    io.SavePNGFile(path);
    return path;
  }
  // A file of text that no reader takes for a picture.
  String TextFile(const String& Name) {
    const String path = (Dir / Name).string();
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the path is returned.
    std::ofstream(path) << "shopping list: milk, bread\n";
    return path;
  }
  // Shows the dialog modally while Script acts on it; answers its result.
  TModalResult RunModal(const std::function<void(TDialogExpectation&)>& Script) {
    // RunScript with a single expectation: a modal form captioned kCaption, which Script then acts
    // on.
    return RunScript([&](TDialogScript& S) { Script(S.ExpectModalForm(kCaption)); });
  }
  TModalResult RunScript(const std::function<void(TDialogScript&)>& Script) {
    // The test's form is shown, focused and pumped before the window opens over it.
    Form->Show();
    Form->SetFocus();
    Pump();
    TDialogScript script;
    // The script is set up before ShowModal, which returns only when the window has closed; the
    // window's modal result is returned.
    Script(script);
    return Dialog->ShowModal();
  }
  // The live object back to the defaults, property by property.
  void ResetOptions() {
    // A default-constructed object supplies every default. Floats, strings and wide strings go
    // through their own accessors and every other kind through the ordinal ones.
    TOptionsInfo d;
    for (const TPropInfo* p : settingstest::OwnProps(OptionsInfoClass())) switch (p->Kind) {
        case TPropKind::pkFloat: p->SetFloat(&Options, p->GetFloat(&d)); break;
        case TPropKind::pkString: p->SetStr(&Options, p->GetStr(&d)); break;
        case TPropKind::pkWideString: p->SetWStr(&Options, p->GetWStr(&d)); break;
        default: p->SetOrd(&Options, p->GetOrd(&d)); break;
      }
  }
  // The window's controls from the options, as a showing does.
  void Load() { Dialog->LoadOptions(Options); }
  // The live options as the settings helper describes them, so a test can compare them before and
  // after an action.
  std::vector<String> Described() { return settingstest::Describe(&Options, OptionsInfoClass()); }
  // Turns a plain action into a script step; the target and the failure callback are ignored, so
  // the step cannot fail.
  static auto Act(std::function<void()> F) {
    return [F](TScriptTarget, const std::function<void(const String&)>&) { F(); };
  }
  static void ClickOn(TControl* C) {
    // The centre of the control in screen coordinates: an 80 x 25 button is clicked at client (40,
    // 12).
    const TPoint p = C->ClientToScreen(TPoint{C->Width() / 2, C->Height() / 2});
    Headless().Click(p.X, p.Y);
  }
  // An action for a dialog opened from the window: once that dialog has
  // closed, F runs on the window.
  static auto Then(std::function<void()> F) {
    // The step itself only queues F with the headless backend as an idle action; F runs when the
    // loop next goes idle.
    return [F](TScriptTarget, const std::function<void(const String&)>&) { Headless().QueueIdleAction(F); };
  }
  auto ThenOK() {
    // A Then whose action clicks the window's OK button.
    return Then([this] { ClickOn(Dialog->BntOK); });
  }
  // A script step that fails unless the modal form shows Text.
  static auto Shows(const String& Text) {
    return [Text](TScriptTarget t, const std::function<void(const String&)>& fail) {
      // A missing form fails too, with the same message.
      if (t.Form == nullptr || FindCaptionedControl(t.Form, Text) == nullptr) fail("no text \"" + Text + "\"");
    };
  }

  // Created in SetUp and removed in TearDown; Picture and TextFile write here.
  fs::path Dir;
  // The live object the window edits; ResetOptions, Load and Described all work on it.
  TOptionsInfo Options;
  // Built in SetUp over Options and destroyed first in TearDown.
  std::unique_ptr<TAdvancedOptionsWindow> Dialog;
};

// Values unlike the defaults, each inside its control's range.
inline void SetOddValues(TOptionsInfo& O, const String& Watermark) {
  // Several values per line, joined by the comma operator; each line sets fields of one page.
  O.UseResize = true, O.InPixel = false, O.InPercentage = true, O.resizeWidth = 1234, O.resizeHeight = 567;
  O.ResizePercentage = 12345, O.PreserveAspectRatio = false, O.SmartCropping = true, O.ResizeOnlyLargerThan = true;
  O.BasedOneSide = false, O.BasedSideNo = 3, O.BasedSize = 777, O.FastResize = true, O.ResizeFilter = 4;
  O.SwitchWH = true;
  O.UseRotate = true, O.FlipHorizontal = true, O.FlipVertical = true, O.Rotate = true, O.RotateIndex = 180;
  O.UseCrop = true, O.CropMethod = 1, O.CropUseXY = true, O.CropX = 11, O.CropY = 12, O.CropW = 300, O.CropH = 200;
  O.CropRW = "16", O.CropRH = "9.5", O.CropPW = "4.5", O.CropPH = "2.25", O.CropUnit = 1, O.CropSwitchWH = false;
  O.CropLossless = false;
  O.UseCanvasResize = true, O.canvasInPixel = false, O.canvasW = 50, O.canvasH = 60, O.canvasW2 = 125500;
  O.canvasH2 = 80250, O.canvasBackgroundColor = TColor(0x102030), O.canvasExpand = true, O.canvasWAlign = 1;
  O.canvasHAlign = 0, O.canvasBasePortrait = true;
  O.UseColorDepth = true, O.colorDepthIndex = 16, O.UseEffects = true, O.brightness = -40, O.contrast = 33;
  O.gamma = 2.25, O.hue = -7, O.saturation = 8, O.lightness = -9, O.red = 100, O.green = -100, O.blue = 5;
  O.Sharpen = -3, O.grayScale = true, O.Negative = true, O.Sepia = true, O.AdjustBeforeResize = true;
  O.UseDPI = true, O.DPIX = 300, O.DPIY = 150;
  // The text holds a non-ASCII letter, a CR LF line break and a token in parentheses.
  O.UseText = true, O.Text = u"Erste Zeile \u00E4\r\n($D1)", O.TextAlign = 2, O.TextPosition = 3;
  O.TextShadow = false, O.TextColor = TColor(0x00FF00), O.TextX = -20, O.TextY = 30, O.TextBackground = true;
  O.TextBackgroundColor = TColor(0x0000AA), O.TextRound = false, O.TextFont = u"DejaVu Serif";
  O.TextStyle = TFontStyles{TFontStyle::fsItalic, TFontStyle::fsUnderline}, O.TextSize = 17, O.TextTrans = 45;
  // The watermark path arrives as UTF-8 and is stored as UTF-16.
  O.UseWatermark = true, O.ImageFilename = UTF8ToUTF16(Watermark), O.WaterPosition = 1, O.WaterX = -5;
  O.WaterY = 6, O.WaterShadow = true, O.WaterBackground = false, O.WaterRound = true, O.WaterTrans = 55;
  O.UseBorder = true, O.Frame1 = false, O.F1W = 11, O.F1C = TColor(0x111111), O.Frame2 = true, O.F2W = 12;
  O.F2C = TColor(0x222222), O.Frame3 = true, O.F3W = 13, O.F3C = TColor(0x333333), O.InFrame = true, O.InFD = 14;
  O.InFW = 15, O.InFC = TColor(0x444444), O.InFFC = TColor(0x555555), O.InFO = 16, O.BorderShadow = false;
  O.RadiusEdit = 17, O.DepthEdit = -18, O.ShadowBK = TColor(0x666666), O.ShadowColor = TColor(0x777777);
}

}  // namespace advopttest
