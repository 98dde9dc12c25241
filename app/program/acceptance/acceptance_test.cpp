// The program as a user meets it: the built pictoval driven by keys on a
// private X server (program_driver_testing.h). Screenshots of the steps are
// kept under ArtifactDir()/acceptance.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/program/acceptance/program_driver_testing.h"
#include "app/settings/commonclass.h"
#include "platform/gui/graphics.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TAcceptanceEnvironment);

// Creates and deletes files in a folder until it is destroyed, as a download
// or camera folder does: the program's folder watcher then wakes its loop
// from its own thread all the time.
class TFolderChurn {
 public:
  explicit TFolderChurn(std::filesystem::path Folder) : FFolder(std::move(Folder)) {
    FThread = std::thread([this] {
      for (uint64_t i = 0; !FStop.load(); ++i) {
        std::ofstream(FFolder / ("churn" + std::to_string(i % 8) + ".txt")) << i;
        std::filesystem::remove(FFolder / ("churn" + std::to_string((i + 4) % 8) + ".txt"));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~TFolderChurn() {
    FStop = true;
    FThread.join();
  }

 private:
  std::filesystem::path FFolder;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Small pictures for a conversion.
void MakePictures(const std::filesystem::path& Folder, int Count) {
  std::filesystem::create_directories(Folder);
  for (int i = 0; i < Count; ++i) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(64, 48);
    for (int32_t y = 0; y < 48; ++y) {
      auto* row = static_cast<uint8_t*>(b.ScanLine(y));
      for (int32_t x = 0; x < 64; ++x) {
        row[3 * x] = uint8_t(x * 4);
        row[3 * x + 1] = uint8_t(y * 5);
        row[3 * x + 2] = uint8_t(40 * i);
      }
    }
    ASSERT_TRUE(SavePng(b, (Folder / ("picture" + std::to_string(i + 1) + ".png")).string()));
  }
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& Folder) {
  std::vector<std::filesystem::path> files;
  if (std::filesystem::exists(Folder))
    for (const auto& e : std::filesystem::directory_iterator(Folder)) files.push_back(e.path());
  return files;
}

// The output folder stored in the convert settings inside the settings file.
std::string StoredOutputFolder(const TProgramDriver& P) {
  std::unique_ptr<TProgramSettings> s = P.Settings();
  if (!s) return "";
  return LoadConvertSettings(*s).Settings->OutputFolder;
}

int32_t StoredSkin(const TProgramDriver& P) {
  std::unique_ptr<TProgramSettings> s = P.Settings();
  return s ? s->SkinNewNo : -1;
}

class Acceptance : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_ACCEPTANCE_WORLD(); }

  void Start(TProgramDriver& P) {
    std::string error;
    ASSERT_TRUE(P.Start(error)) << error;
    ASSERT_TRUE(P.WaitForMainWindow()) << "no main window; the program said:\n" << P.Log();
  }
  // Ends the program as the user closes it: status 0, nothing reported by
  // the sanitizers.
  void ExpectCleanClose(TProgramDriver& P) {
    EXPECT_EQ(P.Close(), 0) << P.Log();
    EXPECT_EQ(P.Log().find("ERROR: AddressSanitizer"), std::string::npos) << P.Log();
    EXPECT_EQ(P.Log().find("runtime error:"), std::string::npos) << P.Log();
  }

  // The convert tab by keys alone: the shell list goes to In (the source
  // folder edit is the first stop of Tab), "Add all" takes its pictures and
  // the output folder edit gets Out.
  // The Tab presses from one control of the convert tab to another, in the
  // order a keyboard user walks it from the page's tab.
  static std::vector<std::string> Tabs(const std::string& From, const std::string& To) {
    static const std::vector<std::string> order = {
        "Pages",           "SourceFolder",       "BntSourceFolder", "ShellList",         "FiletypeList",
        "SortList",        "TreeView",           "BntAdd",          "BntAddAll",         "BntRemove",
        "BntClear",        "OutputFormat",       "OutputOptions",   "OutputFolderCheck", "OutputFolder",
        "BntSelectFolder", "ChkAdvancedOptions", "ChkRename",       "ChkKeepDataTime",   "BntAsk",
        "ChkPreview",      "BntPreview",         "BntClose",        "BntStart"};
    const auto at = [&](const std::string& Name) {
      return std::find(order.begin(), order.end(), Name) - order.begin();
    };
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    return std::vector<std::string>(size_t((at(To) - at(From) + n) % n), "Tab");
  }
  void FillConvertTab(TProgramDriver& P, const std::filesystem::path& In, const std::filesystem::path& Out) {
    ASSERT_TRUE(P.Keys(Tabs("Pages", "SourceFolder")));
    ASSERT_TRUE(P.Type(In.string()));
    // Return opens the folder and hands the focus to its file list.
    ASSERT_TRUE(P.Keys({"Return"}));
    std::vector<std::string> keys = Tabs("ShellList", "BntAddAll");
    keys.push_back("space");
    ASSERT_TRUE(P.Keys(keys));
    ASSERT_TRUE(P.Keys(Tabs("BntAddAll", "OutputFolder")));
    ASSERT_TRUE(P.Type(Out.string()));
  }
  // From the skin menu's first item down to skin Number (1 .. 10).
  static std::vector<std::string> ChooseSkinKeys(int32_t Number) {
    std::vector<std::string> keys = {"alt+s", "Return"};
    for (int32_t i = 0; i < Number; ++i) keys.push_back("Down");
    keys.push_back("Return");
    return keys;
  }

  TempDir Root{"acceptance"};
};

// Every menu of the main window and the skin menu, opened, walked and closed
// by keys, each walk three times, while the shown folder keeps changing.
TEST_F(Acceptance, KeyboardTourOfTheMenus) {
  struct TWalk {
    const char* Name;
    std::vector<std::string> Keys;
  };
  const TWalk walks[] = {
      {"file", {"alt+f", "Down", "Escape", "Escape"}},
      {"skins", {"alt+s", "Return", "Down", "Down", "Down", "Escape", "Escape", "Escape"}},
      {"skins-around", {"alt+s", "Right", "Up", "Up", "Down", "Down", "Down", "Left", "Escape", "Escape"}},
      {"help", {"alt+h", "Down", "Down", "Up", "Escape", "Escape"}},
      {"across-the-bar", {"alt+h", "Left", "Left", "Left", "Escape", "Escape"}},
      {"into-the-skins", {"alt+f", "Right", "Right", "Down", "Escape", "Left", "Escape", "Escape"}},
  };
  const std::filesystem::path busy = Root.Path() + "busy";
  std::filesystem::create_directories(busy);
  TProgramDriver p(Root.Path() + "tour");
  Start(p);
  ASSERT_TRUE(p.Keys({"Tab"}));
  ASSERT_TRUE(p.Type(busy.string()));
  ASSERT_TRUE(p.Keys({"Return"}));
  TFolderChurn churn(busy);
  for (const TWalk& walk : walks)
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(walk.Name) + ", round " + std::to_string(round + 1));
      for (size_t step = 0; step < walk.Keys.size(); ++step) {
        ASSERT_TRUE(p.Chord(walk.Keys[step])) << walk.Keys[step];
        ASSERT_TRUE(p.Settle());
        if (round == 0) p.Shot("tour-" + std::string(walk.Name) + "-" + std::to_string(step + 1));
        ASSERT_TRUE(p.Running()) << "ended with " << p.ExitCode() << " after " << walk.Keys[step] << ":\n" << p.Log();
      }
    }
  ExpectCleanClose(p);
}

// A skin chosen by keys is written at once, and the next start shows it.
TEST_F(Acceptance, ASkinChosenByKeysStaysAfterARestart) {
  TProgramDriver p(Root.Path() + "skin");
  Start(p);
  std::vector<uint32_t> before, chosen, restarted;
  ASSERT_TRUE(p.Grab(before));
  ASSERT_TRUE(p.Keys({"alt+s", "Return", "Down", "Down", "Down", "Down", "Down", "Down"}));
  p.Shot("skin-menu-on-windows-xp");
  ASSERT_TRUE(p.Keys({"Return"}));
  EXPECT_TRUE(WaitFor([&] { return StoredSkin(p) == 6; })) << "the chosen skin is not in the settings file";
  ASSERT_TRUE(p.Settle(500));
  p.Shot("skin-chosen");
  ASSERT_TRUE(p.Grab(chosen));
  EXPECT_TRUE(chosen != before) << "the window looks as before the skin was chosen";
  // File, Exit.
  ASSERT_TRUE(p.Chord("alt+f"));
  ASSERT_TRUE(p.Settle());
  ASSERT_TRUE(p.Chord("Return"));
  EXPECT_EQ(p.WaitEnd(), 0) << p.Log();

  Start(p);
  // Loading can stand still behind its gauge for a while on a busy machine.
  EXPECT_TRUE(WaitFor([&] { return p.Grab(restarted) && restarted == chosen; }))
      << "the restarted program does not look as it did with the skin chosen";
  p.Shot("skin-restarted");
  ExpectCleanClose(p);
  EXPECT_EQ(StoredSkin(p), 6);
}

// Files added, the output folder typed and the run started and closed by
// keys alone.
TEST_F(Acceptance, AConversionStartedAndFinishedByKeys) {
  const std::filesystem::path in = Root.Path() + "pictures", out = Root.Path() + "converted";
  MakePictures(in, 3);
  std::filesystem::create_directories(out);
  TProgramDriver p(Root.Path() + "convert");
  Start(p);
  FillConvertTab(p, in, out);
  p.Shot("convert-filled");
  // On to Start and press it.
  std::vector<std::string> keys = Tabs("OutputFolder", "BntStart");
  keys.push_back("Return");
  ASSERT_TRUE(p.Keys(keys));
  EXPECT_TRUE(WaitFor([&] { return FilesIn(out).size() == 3; })) << FilesIn(out).size() << " files converted";
  ASSERT_TRUE(p.Settle());
  p.Shot("convert-done");
  for (int i = 1; i <= 3; ++i) {
    const std::filesystem::path file = out / ("picture" + std::to_string(i) + ".jpg");
    EXPECT_TRUE(std::filesystem::exists(file) && std::filesystem::file_size(file) > 0) << file;
  }
  EXPECT_EQ(StoredOutputFolder(p), out.string()) << "the run's output folder was not written when it started";
  // "Done" has the focus.
  ASSERT_TRUE(p.Keys({"Return"}));
  p.Shot("convert-closed");
  ExpectCleanClose(p);
}

// The output folder typed and a skin chosen, then the process killed: the
// next start has both.
TEST_F(Acceptance, AKillAfterChangingTheOutputFolderAndTheSkinLosesNeither) {
  const std::filesystem::path in = Root.Path() + "pictures", out = Root.Path() + "elsewhere";
  MakePictures(in, 1);
  std::filesystem::create_directories(out);
  TProgramDriver p(Root.Path() + "killed");
  Start(p);
  FillConvertTab(p, in, out);
  ASSERT_TRUE(p.Keys(ChooseSkinKeys(5)));
  ASSERT_TRUE(WaitFor([&] { return StoredSkin(p) == 5; }));
  p.Kill();
  EXPECT_EQ(p.ExitCode(), 128 + SIGKILL);
  EXPECT_EQ(StoredSkin(p), 5);
  EXPECT_EQ(StoredOutputFolder(p), out.string());

  Start(p);
  p.Shot("killed-restarted");
  ExpectCleanClose(p);
  EXPECT_EQ(StoredSkin(p), 5);
  EXPECT_EQ(StoredOutputFolder(p), out.string());
}

}  // namespace
