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

#include "app/convert/taborder_testing.h"
#include "app/program/acceptance/program_driver_testing.h"
#include "app/settings/commonclass.h"
#include "platform/gui/graphics.h"
#include "platform/shellapi/thumbnails.h"
#include "shell/readerthumbs.h"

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

// ---- The screen ---------------------------------------------------------------------------------

using TPixels = std::vector<uint32_t>;

struct TBox {
  int32_t Left, Top, Right, Bottom;
};

// Pixels of A and B inside R (screen coordinates) that an eye tells apart:
// one channel differs by 40 or more.
int32_t ChangedIn(const TPixels& A, const TPixels& B, TBox R) {
  const int32_t w = TProgramDriver::kScreenW, h = TProgramDriver::kScreenH;
  if (A.size() != B.size() || A.size() != size_t(w) * size_t(h)) return -1;
  const auto distinct = [](uint32_t P, uint32_t Q) {
    for (int32_t shift : {0, 8, 16})
      if (std::abs(int32_t((P >> shift) & 0xFF) - int32_t((Q >> shift) & 0xFF)) >= 40) return true;
    return false;
  };
  int32_t n = 0;
  for (int32_t y = std::max(R.Top, 0); y < std::min(R.Bottom, h); ++y)
    for (int32_t x = std::max(R.Left, 0); x < std::min(R.Right, w); ++x)
      n += distinct(A[size_t(y) * w + x], B[size_t(y) * w + x]);
  return n;
}

// Blocks of 16 x 16 pixels inside R that are wholly black: what the X server
// shows of a window where the program painted nothing.
int32_t BlackBlocks(const TPixels& P, TBox R) {
  const int32_t w = TProgramDriver::kScreenW;
  int32_t blocks = 0;
  for (int32_t by = std::max(R.Top, 0); by + 16 <= std::min(R.Bottom, TProgramDriver::kScreenH); by += 16)
    for (int32_t bx = std::max(R.Left, 0); bx + 16 <= std::min(R.Right, w); bx += 16) {
      bool black = true;
      for (int32_t y = by; y < by + 16 && black; ++y)
        for (int32_t x = bx; x < bx + 16 && black; ++x) black = (P[size_t(y) * w + x] & 0xFFFFFF) == 0;
      blocks += black;
    }
  return blocks;
}

// Where Picture stands on the screen inside R: the place whose pixels differ
// least from it, and the largest difference of one channel there (256 when
// nothing comes near). Its outermost pixels are left out: a list may draw a
// frame over them.
struct TFound {
  int32_t X = -1, Y = -1, Worst = 256;
};

TFound FindPicture(const TPixels& Screen, const TThumbImage& Picture, TBox R) {
  const int32_t w = TProgramDriver::kScreenW, pw = Picture.Width, ph = Picture.Height;
  const auto channel = [](uint32_t Pixel, const uint8_t* Bgr) {
    return std::max({std::abs(int32_t(Pixel & 0xFF) - Bgr[0]), std::abs(int32_t((Pixel >> 8) & 0xFF) - Bgr[1]),
                     std::abs(int32_t((Pixel >> 16) & 0xFF) - Bgr[2])});
  };
  const auto at = [&](int32_t X, int32_t Y) { return &Picture.Bgr[(size_t(Y) * size_t(pw) + size_t(X)) * 3]; };
  const std::pair<int32_t, int32_t> probes[] = {{1, 1}, {pw - 2, 1}, {1, ph - 2}, {pw - 2, ph - 2}, {pw / 2, ph / 2}};
  TFound best;
  if (pw < 3 || ph < 3) return best;
  for (int32_t y = std::max(R.Top, 0); y + ph <= std::min(R.Bottom, TProgramDriver::kScreenH); ++y)
    for (int32_t x = std::max(R.Left, 0); x + pw <= std::min(R.Right, w); ++x) {
      bool near = true;
      for (const auto& [px, py] : probes) near = near && channel(Screen[size_t(y + py) * w + x + px], at(px, py)) <= 40;
      if (!near) continue;
      int32_t worst = 0;
      for (int32_t py = 1; py < ph - 1 && worst < best.Worst; ++py)
        for (int32_t px = 1; px < pw - 1; ++px)
          worst = std::max(worst, channel(Screen[size_t(y + py) * w + x + px], at(px, py)));
      if (worst < best.Worst) best = TFound{x, y, worst};
    }
  return best;
}

class Acceptance : public TAcceptanceCase {
 protected:
  // The convert tab by keys alone: the shell list goes to In (the source
  // folder edit is the first stop of Tab), "Add all" takes its pictures and
  // the output folder edit gets Out.
  static std::vector<std::string> Tabs(const String& From, const String& To) {
    for (const String& name : {From, To}) {
      const std::vector<String> order = ConvertTabOrder();
      EXPECT_NE(std::find(order.begin(), order.end(), name), order.end()) << name;
    }
    return ConvertTabs(From, To);
  }
  void FillConvertTab(TProgramDriver& P, const std::filesystem::path& In, const std::filesystem::path& Out) {
    AddAllOf(P, In);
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
// keys alone; a second run's question answered by a button's letter.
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

  // Start again: the question about the first file is answered by its
  // button's letter, N&o to All, and no file is written again.
  std::vector<std::filesystem::file_time_type> written;
  for (const std::filesystem::path& f : FilesIn(out)) written.push_back(std::filesystem::last_write_time(f));
  ASSERT_TRUE(p.Chord("Return"));
  ASSERT_TRUE(WaitFor([&] { return gAcceptance->Input.FindShownWindow("Confirm") != 0; })) << "no question asked";
  ASSERT_TRUE(p.Settle());
  p.Shot("convert-again-question");
  ASSERT_TRUE(p.Keys({"alt+o"}));
  EXPECT_TRUE(WaitFor([&] { return gAcceptance->Input.FindShownWindow("Confirm") == 0; })) << "the letter did nothing";
  ASSERT_TRUE(p.Settle());
  p.Shot("convert-again-done");
  std::vector<std::filesystem::file_time_type> now;
  for (const std::filesystem::path& f : FilesIn(out)) now.push_back(std::filesystem::last_write_time(f));
  EXPECT_EQ(now, written) << "a file was written again";
  ASSERT_TRUE(p.Keys({"Return"}));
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

// ---- Keyboard, wheel, sizes, thumbnails and menus as a user meets them ---------------------------

// Places on the main window as the program lays it out maximised on the
// 1280 x 1024 screen, in client coordinates of the window.
struct TSpot {
  int32_t X, Y;
};
constexpr TSpot kBrowseFolder{210, 60}, kFileList{178, 480}, kThumbnailsButton{336, 59}, kInputList{766, 409},
    kConvertTab{47, 32}, kRenameTab{144, 32}, kAddAll{1227, 119}, kRenameInputList{979, 415}, kFolderTree{640, 483},
    kWindowsDarkItem{300, 262};
// The lists' areas in the same coordinates.
constexpr TBox kFileListArea{0, 70, 350, 920}, kInputListArea{355, 75, 1170, 765},
    kRenameInputListArea{780, 75, 1170, 770}, kFolderTreeArea{420, 300, 860, 690};
// Tab round the convert tab: its 23 controls and the page tabs.
constexpr int32_t kTabRound = 24;

// Tab round the main window, in two skins: every press changes what the
// screen shows, and a round of Tab, then one of Shift+Tab, comes back to
// the picture it started from (but for a caret's blink).
TEST_F(Acceptance, TabRoundTheMainWindowShowsEveryStepInTwoSkins) {
  TProgramDriver p(Root.Path() + "tab");
  Start(p);
  const TBox screen{0, 0, TProgramDriver::kScreenW, TProgramDriver::kScreenH};
  for (int32_t skin : {1, 10}) {
    SCOPED_TRACE("skin " + std::to_string(skin));
    ASSERT_TRUE(p.Keys(ChooseSkinKeys(skin)));
    ASSERT_TRUE(p.Settle(500));
    for (const char* key : {"Tab", "shift+Tab"}) {
      TPixels start, before, now;
      ASSERT_TRUE(p.Grab(start));
      before = start;
      for (int32_t step = 1; step <= kTabRound; ++step) {
        ASSERT_TRUE(p.Chord(key));
        EXPECT_TRUE(WaitFor([&] { return p.Grab(now) && ChangedIn(before, now, screen) > 0; }))
            << key << " number " << step << " shows nothing";
        ASSERT_TRUE(p.Settle());
        ASSERT_TRUE(p.Grab(now));
        if (key[0] == 'T') p.Shot("tab-skin" + std::to_string(skin) + "-" + std::to_string(step));
        before.swap(now);
      }
      EXPECT_LE(ChangedIn(start, before, screen), 40) << "a round of " << key << " ends elsewhere";
    }
  }
  ExpectCleanClose(p);
}

// A folder typed into the source folder field, About opened by keys and
// closed by Return: that Return is About's alone. The file list is as it
// was before About (it did not open the folder nor take the keyboard); a
// Return of the field's own then opens the folder in the list.
TEST_F(Acceptance, TheReturnThatClosesAboutIsNotTheFoldersToo) {
  const std::filesystem::path in = Root.Path() + "about-in";
  MakePictures(in, 3);
  TProgramDriver p(Root.Path() + "about-return");
  Start(p);
  // The file list below its header (the field's completion list, open
  // while the path is typed, covers the header), where the window is.
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(p.Window(x, y, w, h));
  const TBox list{x + kFileListArea.Left, y + 100, x + kFileListArea.Right, y + kFileListArea.Bottom};
  ASSERT_TRUE(p.Keys(Tabs("Pages", "SourceFolder")));
  ASSERT_TRUE(p.Type(in.string()));
  TPixels typed, now;
  ASSERT_TRUE(p.Grab(typed));
  p.Shot("about-return-typed");
  ASSERT_TRUE(p.Keys({"alt+h", "a"}));
  ASSERT_TRUE(WaitFor([] { return gAcceptance->Input.FindShownWindow("About") != 0; }, "About to be shown"));
  ASSERT_TRUE(p.Keys({"Return"}));
  ASSERT_TRUE(WaitFor([] { return gAcceptance->Input.FindShownWindow("About") == 0; }, "Return to close About"));
  ASSERT_TRUE(p.Settle(500));
  ASSERT_TRUE(p.Grab(now));
  p.Shot("about-return-closed");
  EXPECT_LE(ChangedIn(typed, now, list), 40) << "the Return that closed About opened the folder too";
  ASSERT_TRUE(p.Keys({"Return"}));
  ASSERT_TRUE(p.Settle(500));
  ASSERT_TRUE(p.Grab(now));
  p.Shot("about-return-opened");
  EXPECT_GT(ChangedIn(typed, now, list), 1000) << "the field's own Return did not open the folder";
  ExpectCleanClose(p);
}

// Three notches of the wheel over each list move it, whether it has the
// focus or not: the file list in its report and thumbnail views, the input
// lists of both tabs and the folder chooser's tree (its home folder, the
// second item, opened on forty folders).
TEST_F(Acceptance, TheWheelMovesEveryListUnderThePointer) {
  const std::filesystem::path in = Root.Path() + "many";
  MakePictures(in, 80);
  TProgramDriver p(Root.Path() + "wheel");
  for (int32_t i = 10; i < 50; ++i)
    std::filesystem::create_directories(p.HomeFolder() / ("folder" + std::to_string(i)));
  Start(p);
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(p.Window(x, y, w, h));
  const auto click = [&](TSpot S) {
    p.Click(x + S.X, y + S.Y);
    return p.Settle(500);
  };
  ASSERT_TRUE(p.Keys({"Tab"}));
  ASSERT_TRUE(p.Type(in.string()));
  ASSERT_TRUE(p.Keys({"Return", "Tab", "Tab", "Tab", "Tab", "Tab", "space"}));
  struct TList {
    const char* Name;
    TSpot At;
    TBox Area;
    std::function<bool()> Before;
  };
  const TList lists[] = {
      {"file-list", kFileList, kFileListArea, [] { return true; }},
      {"input-list", kInputList, kInputListArea, [] { return true; }},
      {"file-list-thumbnails", kFileList, kFileListArea, [&] { return click(kThumbnailsButton); }},
      {"rename-input-list", kRenameInputList, kRenameInputListArea,
       [&] { return click(kRenameTab) && click(kAddAll); }},
      {"folder-tree", kFolderTree, kFolderTreeArea,
       [&] {
         return click(kConvertTab) && click(kBrowseFolder) && p.Keys({"Home", "Down", "Right"});
       }},
  };
  for (const TList& list : lists) {
    SCOPED_TRACE(list.Name);
    ASSERT_TRUE(list.Before());
    p.MoveTo(x + list.At.X, y + list.At.Y);
    ASSERT_TRUE(p.Settle());
    TPixels before, after;
    ASSERT_TRUE(p.Grab(before));
    p.Wheel(x + list.At.X, y + list.At.Y, -3);
    const TBox area{x + list.Area.Left, y + list.Area.Top, x + list.Area.Right, y + list.Area.Bottom};
    EXPECT_TRUE(WaitFor([&] { return p.Grab(after) && ChangedIn(before, after, area) > 200; }))
        << "the list did not move";
    ASSERT_TRUE(p.Settle());
    p.Shot(std::string("wheel-") + list.Name);
  }
  ASSERT_TRUE(p.Keys({"Escape"}));
  ExpectCleanClose(p);
}

// Sized from outside, as xdotool windowsize does, the maximised window of a
// first start keeps its smallest size below it and takes the sizes above
// it, painted whole every time.
TEST_F(Acceptance, SizedFromOutsideTheWindowKeepsItsMinimumAndIsPaintedWhole) {
  TProgramDriver p(Root.Path() + "sizes");
  Start(p);
  const struct {
    int32_t W, H;
    bool BelowMinimum;
  } sizes[] = {{640, 420, true}, {501, 351, true}, {1278, 597, false}, {1200, 950, false}, {1278, 597, false}};
  int32_t minW = 0, minH = 0;
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.W) + " x " + std::to_string(size.H));
    p.SizeWindow(size.W, size.H);
    int32_t x = 0, y = 0, w = 0, h = 0;
    EXPECT_TRUE(WaitFor([&] { return p.Window(x, y, w, h) && w >= size.W && h >= size.H; }));
    ASSERT_TRUE(p.Settle(500));
    ASSERT_TRUE(p.Window(x, y, w, h));
    if (size.BelowMinimum) {
      EXPECT_GT(w, size.W);
      EXPECT_GT(h, size.H);
      if (minW == 0) minW = w, minH = h;
      EXPECT_EQ(w, minW) << "not the same smallest size";
      EXPECT_EQ(h, minH);
    } else {
      EXPECT_EQ(w, size.W);
      EXPECT_EQ(h, size.H);
    }
    TPixels shown;
    ASSERT_TRUE(p.Grab(shown));
    p.Shot("size-" + std::to_string(size.W) + "x" + std::to_string(size.H));
    EXPECT_EQ(BlackBlocks(shown, TBox{x, y, x + w, y + h}), 0) << "unpainted parts of the window";
  }
  ExpectCleanClose(p);
}

// The file list's thumbnails of one file of each readable format, each the
// picture the program's reader decodes from the file, fitted into the box.
TEST_F(Acceptance, TheFileListShowsEachReadableFormatAsItsReaderDecodesIt) {
  if (!HaveTool("convert")) {
    if (RunningInCI()) FAIL() << "convert is not installed (Debian package imagemagick)";
    GTEST_SKIP() << "convert is not installed (Debian package imagemagick)";
  }
  const std::filesystem::path dir = Root.Path() + "formats";
  std::filesystem::create_directories(dir);
  // A gradient of its own for each file (convert's Targa files are named
  // top-down, as other readers read them the other way up too).
  const struct {
    const char* Name;
    const char* Gradient;
    std::vector<std::string> Options;
  } files[] = {{"a.gif", "red-navy", {}},
               {"b.tif", "gold-purple", {}},
               {"c.bmp", "lime-maroon", {}},
               {"d.pcx", "cyan-brown", {}},
               {"e.tga", "orange-teal", {"-orient", "TopLeft"}},
               {"f.ppm", "magenta-olive", {}},
               {"g.psd", "pink-darkgreen", {}},
               {"h.jp2", "skyblue-firebrick", {}},
               {"i.jpg", "khaki-indigo", {}},
               {"j.png", "coral-seagreen", {}}};
  std::vector<TThumbImage> expected;
  for (const auto& f : files) {
    std::vector<std::string> argv = {ToolPath("convert"), "-size", "160x120", std::string("gradient:") + f.Gradient};
    argv.insert(argv.end(), f.Options.begin(), f.Options.end());
    argv.push_back((dir / f.Name).string());
    ASSERT_EQ(RunToolCaptured(argv).ExitStatus, 0) << f.Name;
    TThumbImage picture;
    ASSERT_TRUE(ReaderThumbnail((dir / f.Name).string(), 100, 75, picture)) << f.Name;
    expected.push_back(std::move(picture));
  }
  TProgramDriver p(Root.Path() + "thumbnails");
  Start(p);
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(p.Window(x, y, w, h));
  ASSERT_TRUE(p.Keys({"Tab"}));
  ASSERT_TRUE(p.Type(dir.string()));
  ASSERT_TRUE(p.Keys({"Return"}));
  p.Click(x + kThumbnailsButton.X, y + kThumbnailsButton.Y);
  const TBox area{x + kFileListArea.Left, y + kFileListArea.Top, x + kFileListArea.Right, y + kFileListArea.Bottom};
  std::vector<TFound> found(std::size(files));
  const auto allShown = [&] {
    TPixels shown;
    if (!p.Settle() || !p.Grab(shown)) return false;
    bool all = true;
    for (size_t i = 0; i < found.size(); ++i) {
      if (found[i].Worst > 2) found[i] = FindPicture(shown, expected[i], area);
      all = all && found[i].Worst <= 2;
    }
    return all;
  };
  EXPECT_TRUE(WaitFor(allShown)) << "not every thumbnail is the reader's picture";
  p.Shot("thumbnails-of-every-format");
  for (size_t i = 0; i < found.size(); ++i)
    EXPECT_LE(found[i].Worst, 2) << files[i].Name << ": nearest at " << found[i].X << ", " << found[i].Y;
  ExpectCleanClose(p);
}

// Resting on a menu item with a submenu opens the submenu after the delay,
// with no click; the item the pointer then rests on lights up.
TEST_F(Acceptance, HoverOpensASubmenuAndLightsTheItemUnderThePointer) {
  TProgramDriver p(Root.Path() + "hover");
  Start(p);
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(p.Window(x, y, w, h));
  TPixels open, now;
  EXPECT_TRUE(OpenSkinsSubmenuByPointer(p, x, y, open)) << "no submenu opened beside the menu";
  p.Shot("hover-submenu-open");
  ASSERT_TRUE(p.Grab(open));
  p.MoveTo(x + kWindowsDarkItem.X, y + kWindowsDarkItem.Y);
  const TBox row{x + 200, y + kWindowsDarkItem.Y - 9, x + 480, y + kWindowsDarkItem.Y + 9};
  EXPECT_TRUE(WaitFor([&] { return p.Grab(now) && ChangedIn(open, now, row) > 200; }))
      << "the item under the pointer does not light up";
  ASSERT_TRUE(p.Settle());
  p.Shot("hover-item-lit");
  ASSERT_TRUE(p.Keys({"Escape", "Escape", "Escape"}));
  ExpectCleanClose(p);
}

}  // namespace
