// Number fields of the built program as a user types into them: a negative
// value selected whole and typed over with another negative one keeps its
// sign, on screen and in the settings the program stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/convert/taborder_testing.h"
#include "app/program/acceptance/program_driver_testing.h"
#include "app/settings/commonclass.h"
#include "app/settings/settingsstore.h"

namespace {

namespace fs = std::filesystem;

class AcceptanceEdits : public TAcceptanceCase {
 protected:
  // The settings file a first start finds: the advanced options on, with a
  // watermark picture of the case's own at an offset of (0, Y).
  void PresetWatermarkY(const TProgramDriver& P, int32_t Y) {
    const String mark = Root.Path() + "mark.png";
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(40, 30);
    ASSERT_TRUE(SavePng(b, mark));
    RegisterSettingsClasses();
    TProgramSettings program;
    std::unique_ptr<TPictovalSettings> s = NewPictovalSettings();
    s->UseAdvancedOptions = true;
    s->AdvancedOptions->UseWatermark = true;
    s->AdvancedOptions->ImageFilename = WideString(mark.begin(), mark.end());
    s->AdvancedOptions->WaterY = Y;
    StoreSettingsTexts(program, *s);
    fs::create_directories(P.SettingsFile().parent_path());
    SaveProgramSettings(program, P.SettingsFile().parent_path().string() + "/");
  }

  TempDir Root{"acceptance-edits"};
};

// The watermark's offset Y at -1000: its field reached by keys (which
// selects its text), Ctrl+A, "-500" typed and Tab; the field shows -500, and
// after OK and a close the stored options hold -500.
TEST_F(AcceptanceEdits, AMinusTypedOverASelectedNegativeValueStays) {
  TProgramDriver p(Root.Path() + "minus");
  PresetWatermarkY(p, -1000);
  ASSERT_FALSE(HasFatalFailure());
  Start(p);
  // The options' Edit button follows the Advanced options box.
  std::vector<std::string> keys = ConvertTabs("Pages", "ChkAdvancedOptions", 1);
  keys.push_back("space");
  ASSERT_TRUE(p.Keys(keys));
  ASSERT_TRUE(WaitFor([] { return gAcceptance->Input.FindShownWindow("Advanced properties") != 0; },
                      "the advanced options to open"));
  ASSERT_TRUE(p.Settle());
  // OK has the focus; two Tabs reach the page tabs, eight pages on is the
  // watermark, whose picture takes the focus; six stops back is offset Y.
  keys = {"Tab", "Tab"};
  keys.insert(keys.end(), 8, "Right");
  keys.insert(keys.end(), 6, "shift+Tab");
  keys.push_back("ctrl+a");
  ASSERT_TRUE(p.Keys(keys));
  p.Shot("edits-offset-y-selected");
  ASSERT_TRUE(p.Type("-500"));
  ASSERT_TRUE(p.Keys({"Tab"}));
  p.Shot("edits-offset-y-typed");
  ASSERT_TRUE(p.Keys({"Return"}));
  ASSERT_TRUE(WaitFor([] { return gAcceptance->Input.FindShownWindow("Advanced properties") == 0; },
                      "the advanced options to close"));
  ExpectCleanClose(p);
  std::unique_ptr<TProgramSettings> stored = p.Settings();
  ASSERT_NE(stored, nullptr);
  const TLoadedConvertSettings loaded = LoadConvertSettings(*stored);
  ASSERT_NE(loaded.Settings, nullptr);
  EXPECT_EQ(loaded.Settings->AdvancedOptions->WaterY, -500);
}

}  // namespace
