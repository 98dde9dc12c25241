// Fields of the built program as a user types into them: a negative value
// selected whole and typed over with another negative one keeps its sign, on
// screen and in the settings the program stores; a line of megabytes pasted
// into the output folder takes a click and the next key at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// Another program copies the file's text: xclip takes the clipboard and goes
// on serving it in the background once its first process has ended.
bool CopyElsewhere(const std::filesystem::path& File) {
  const std::string xclip = ToolPath("xclip"), display = gAcceptance->Server.Display(), file = File.string();
  const char* argv[] = {xclip.c_str(), "-display", display.c_str(), "-selection",
                        "clipboard",   "-i",       file.c_str(),    nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  return WaitFor([] { return gAcceptance->Input.SelectionOwner("CLIPBOARD") != 0; }, "xclip to take the clipboard");
}

// The bounding box of the pixels that differ between two grabs of the screen.
TRect Changed(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  TRect r{TProgramDriver::kScreenW, TProgramDriver::kScreenH, 0, 0};
  for (int32_t y = 0; y < TProgramDriver::kScreenH; ++y)
    for (int32_t x = 0; x < TProgramDriver::kScreenW; ++x)
      if (A[size_t(y) * TProgramDriver::kScreenW + size_t(x)] != B[size_t(y) * TProgramDriver::kScreenW + size_t(x)])
        r = TRect{std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1)};
  return r;
}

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

// A line of 3 MB copied in another program and pasted into the output
// folder, then a click in the field where the line's end shows: the program
// answers the next key as at once as with a short line, the letter lands
// where the click put the caret, and the field holds the whole line (copied
// back out of the program).
TEST_F(AcceptanceEdits, ALongLinePastedIntoTheOutputFolderTakesAClickAndTheNextKey) {
  REQUIRE_TOOL("xclip", "xclip");
  std::string line = "/photos";
  for (int i = 0; line.size() < (size_t(3) << 20); ++i) line += "/album " + std::to_string(i);
  const std::filesystem::path file = Root.Path() + "long-line.txt";
  std::ofstream(file, std::ios::binary) << line;
  ASSERT_TRUE(CopyElsewhere(file));
  TProgramDriver p(Root.Path() + "long");
  Start(p);
  // Tab reaches the source folder first.
  std::vector<std::string> keys = {"Tab"};
  const std::vector<std::string> tabs = ConvertTabs("SourceFolder", "OutputFolder");
  keys.insert(keys.end(), tabs.begin(), tabs.end());
  ASSERT_TRUE(p.Keys(keys));
  std::vector<uint32_t> before, pasted, typed;
  ASSERT_TRUE(p.Grab(before));
  ASSERT_TRUE(p.Keys({"ctrl+v"}));
  p.Shot("edits-long-line-pasted");
  ASSERT_TRUE(p.Grab(pasted));
  const TRect field = Changed(before, pasted);
  ASSERT_LT(field.Left, field.Right) << "the paste changed nothing on the screen";
  p.Click((field.Left + field.Right) / 2, (field.Top + field.Bottom) / 2);
  ASSERT_TRUE(p.Settle()) << "the click in the long line was not handled";
  ASSERT_TRUE(p.Type("q"));
  p.Shot("edits-long-line-clicked-and-typed");
  ASSERT_TRUE(p.Grab(typed));
  EXPECT_NE(pasted, typed) << "the letter typed after the click did not show";
  // Ctrl+A and Ctrl+C put the field's text back on the clipboard.
  ASSERT_TRUE(p.Keys({"ctrl+a", "ctrl+c"}));
  const TToolRun out =
      RunToolCaptured({"xclip", "-display", gAcceptance->Server.Display(), "-selection", "clipboard", "-o"});
  ASSERT_EQ(out.ExitStatus, 0);
  std::string fieldText(out.Output.begin(), out.Output.end());
  const size_t q = fieldText.find('q');
  ASSERT_NE(q, std::string::npos) << "the letter is not in the field";
  EXPECT_GT(q, line.size() - 200) << "the letter went elsewhere than where the line's end shows";
  fieldText.erase(q, 1);
  EXPECT_TRUE(fieldText == line) << fieldText.size() << " bytes in the field of " << line.size() << " pasted";
  ExpectCleanClose(p);
}

}  // namespace
