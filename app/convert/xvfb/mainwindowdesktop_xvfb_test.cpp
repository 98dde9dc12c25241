// The main window among the desktop's other programs, on real windows: the
// SDL2 backend under a private X server, with openbox or with no window
// manager, every press and key sent through XTest. Text copied in another
// program (xclip) is what Ctrl+V and the edit menu's Paste put into the
// output folder; a click on Cancel in the "Process" window of a long folder
// walk stops the walk, with the skin's border and with the system's. The
// screen of each case is kept in output/ as main-window-desktop-*.png.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/convert/batchconverttab.h"
#include "app/input/inputbrowser.h"
#include "app/input/inputtree.h"
#include "app/main/bconvert.h"
#include "app/main/xvfb_road_testing.h"
#include "app/settings/settingsstore.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/vcl/dialog_script_testing.h"
#include "shell/shelllist.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinprogressdialog.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/menus/skinmenus.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using TStep = TRoadDriver::TStep;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

TStep Do(std::function<void()> Action) {
  return [Action] {
    Action();
    return true;
  };
}

// Where the middle of a control of a top-level window shows on the screen:
// from where the X server has that window, as a user sees it.
TPoint WhereSeen(TControl* C) {
  HWND top = GetAncestor(C->Parent()->Handle(), GA_ROOT);
  TPoint origin{0, 0};
  if (gWorld->Backend->IsFramed(top)) {
    ClientToScreen(top, &origin);  // the window manager draws the frame
  } else {
    TRect r;
    GetWindowRect(top, &r);
    origin = TPoint{r.Left, r.Top};
  }
  const TPoint p = C->ClientToScreen(TPoint{C->Width() / 2, C->Height() / 2});
  int32_t x = 0, y = 0, w = 0, h = 0;
  gWorld->Input.Geometry(SdlX11Window(gWorld->Backend->WindowOf(top)), x, y, w, h);
  return TPoint{x + p.X - origin.X, y + p.Y - origin.Y};
}

// A key held down around a press of another.
bool Chord(const char* Held, const char* Key) {
  TXInput& in = gWorld->Input;
  const bool ok = in.Key(Held, true) && in.Press(Key);
  in.Key(Held, false);
  return ok;
}

class MainWindowDesktop : public TMainWindowXvfbTest {
 protected:
  void SetUp() override {
    TMainWindowXvfbTest::SetUp();
    if (!Ready()) return;
    RegisterBatchConvertTab();
  }
  void TearDown() override {
    if (Form != nullptr) {
      Form->Close();
      App->ProcessMessages();
      delete Form;
    }
    WindowManager.Stop();
    TMainWindowXvfbTest::TearDown();
  }

  // Openbox manages the screen from now on (with a home of its own).
  void StartWindowManager() {
    const std::string openbox = ToolPath("openbox");
    if (openbox.empty()) {
      if (RunningInCI()) FAIL() << "openbox is not installed (Debian package openbox)";
      GTEST_SKIP() << "openbox is not installed (Debian package openbox)";
    }
    const std::string home = Root.File("openbox-home");
    fs::create_directories(home);
    std::string error;
    ASSERT_TRUE(WindowManager.Start(openbox, gWorld->Server.Display(), home, gWorld->OutDir + "/openbox.log", error))
        << error;
    ASSERT_TRUE(PumpUntil([] { return gWorld->Input.WindowManagerRunning(); })) << "openbox never managed the screen";
  }
  // The settings the main window starts with: the skin's window border or
  // the system's.
  void StoreBorder(bool Skin) {
    const std::string folder = Root.File("home") + "/.config/Corvane/CVPV/";
    fs::create_directories(folder);
    TProgramSettings stored;
    stored.SkinWinBorder = Skin;
    SaveProgramSettings(stored, folder);
  }
  void ShowForm() {
    Form = ShowMainWindow();
    ASSERT_NE(Form, nullptr);
  }
  TBatchConvertTab* Tab() const { return dynamic_cast<TBatchConvertTab*>(Form->ConvertTab()); }
  std::vector<TStep> Opened() {
    return {[this] { return Form->IsLoaded() && Tab() != nullptr && Tab()->Visible(); }, Settled()};
  }
  void Run(const std::vector<TStep>& Steps) {
    TRoadDriver driver(Steps, HangCeilingMs());
    driver.Run();
    ASSERT_FALSE(driver.TimedOut()) << driver.Hang();
  }

  TBatchConvert* Form = nullptr;
  TWindowManager WindowManager;
};

// ---- Paste ------------------------------------------------------------------------

// Another program copies Text: xclip takes the clipboard and serves it from
// the background. Done once the server names the new owner.
TStep CopyElsewhere(const std::string& File, const std::string& Text) {
  auto before = std::make_shared<unsigned long>(0);
  auto started = std::make_shared<bool>(false);
  return NamedStep("xclip to own the clipboard with \"" + Text + "\"", [=] {
    if (!*started) {
      *started = true;
      *before = gWorld->Input.SelectionOwner("CLIPBOARD");
      std::ofstream(File, std::ios::trunc) << Text;
      const std::string xclip = FindProgram("xclip");
      const char* argv[] = {xclip.c_str(), "-selection", "clipboard", "-i", File.c_str(), nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = -1;
      // The first xclip leaves for the background and ends once it owns the
      // clipboard; it asks nothing of the program meanwhile.
      if (posix_spawn(&pid, xclip.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) == 0)
        waitpid(pid, nullptr, 0);
      posix_spawn_file_actions_destroy(&actions);
    }
    return gWorld->Input.SelectionOwner("CLIPBOARD") != *before;
  });
}

// The edit clicked, its text selected whole by keys, then Keys.
std::vector<TStep> SelectAllAnd(std::function<TWinControl*()> Edit, std::function<bool()> Keys) {
  return {Do([Edit] { ClickOn(Edit()); }),
          [Edit] {
            gWorld->Backend->PumpEvents();
            return Edit()->HandleAllocated() && GetFocus() == Edit()->Handle();
          },
          Settled(150),
          [] { return Press("End") && Press("Home", true); },
          Settled(150),
          [Keys] { return Keys(); }};
}

// Copies made in another program with none of the program's between: each
// Ctrl+V, and the edit menu's Paste, puts the latest into the output folder;
// the program's own copy is pasted back once.
TEST_F(MainWindowDesktop, PastePutsInTheLatestCopyOfAnotherProgram) {
  REQUIRE_TOOL("xclip", "xclip");
  ShowForm();
  const std::string file = Root.File("copied.txt");
  auto edit = [this]() -> TWinControl* { return Tab()->OutputFolder; };
  auto reads = [this](const String& Want) {
    return NamedStep("the output folder to read \"" + Want + "\"", [this, Want] {
      gWorld->Backend->PumpEvents();
      return Tab()->OutputFolder->Text() == Want;
    });
  };
  std::vector<TStep> steps = Opened();
  auto add = [&steps](std::vector<TStep> More) { steps.insert(steps.end(), More.begin(), More.end()); };
  for (const char* copied : {"/photos/first", "/photos/second"}) {
    add({CopyElsewhere(file, copied)});
    add(SelectAllAnd(edit, [] { return Chord("Control_L", "v"); }));
    add({reads(copied)});
  }
  // The edit's own menu, opened by a right click, and its Paste clicked.
  add({CopyElsewhere(file, "/photos/third")});
  add(SelectAllAnd(edit, [] {
    gWorld->Input.Button(3, true);
    gWorld->Input.Button(3, false);
    return true;
  }));
  add({[this] { return FindFormSkinForm(Form)->SkinMenu()->IsOpen; }, Settled(200),
       [this] {
         TbsSkinPopupWindow* w = FindFormSkinForm(Form)->SkinMenu()->Windows(0);
         for (int32_t i = 0; i < w->ItemCount(); ++i) {
           const TbsSkinMenuItem* item = w->Items(i);
           if (item->SourceItem->Caption() != "Paste" || !item->Selectable()) continue;
           const TRect& r = item->ItemRect;
           ClickAt(w->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}));
           return true;
         }
         return false;
       },
       reads("/photos/third")});
  // Copied in the program and pasted after its own text: once.
  add(SelectAllAnd(edit, [] { return Chord("Control_L", "c") && Press("End") && Chord("Control_L", "v"); }));
  add({reads("/photos/third/photos/third"), Settled(), Do([] { SaveScreenShot("main-window-desktop-paste.png"); })});
  Run(steps);
}

// ---- Cancel of a folder walk ------------------------------------------------------

struct TWalkCase {
  const char* Name;
  bool SkinBorder;
  bool WindowManager;
};
const TWalkCase kWalkCases[] = {{"skin_border_openbox", true, true},
                                {"system_frame_openbox", false, true},
                                {"skin_border_no_wm", true, false},
                                {"system_frame_no_wm", false, false}};

class MainWindowDesktopWalk : public MainWindowDesktop, public ::testing::WithParamInterface<TWalkCase> {};

// "Add all" on a folder of many folders of pictures; once the walk is under
// way and its window stands on the screen, a click on its Cancel: the walk
// stops when it next looks at its messages, short of its end, and the
// window goes.
TEST_P(MainWindowDesktopWalk, ACancelClickStopsTheWalk) {
  const TWalkCase& c = GetParam();
  if (c.WindowManager) StartWindowManager();
  if (HasFatalFailure() || IsSkipped()) return;
  StoreBorder(c.SkinBorder);
  constexpr int32_t kFolders = 80, kPerFolder = 150, kWhole = kFolders * kPerFolder;
  const std::string walk = Root.File("walk");
  for (int32_t f = 0; f < kFolders; ++f) {
    const std::string folder = walk + "/folder" + std::to_string(100 + f);
    fs::create_directories(folder);
    for (int32_t i = 0; i < kPerFolder; ++i) std::ofstream(folder + "/p" + std::to_string(1000 + i) + ".jpg");
  }
  ShowForm();
  ASSERT_EQ(gWorld->Backend->IsFramed(Form->Handle()), !c.SkinBorder);
  TbsSkinProgressDialog* dialog = nullptr;
  int32_t atClick = -1;
  std::vector<TStep> steps = Opened();
  steps.insert(steps.end(), {Do([&] {
                               dialog = Tab()->ProgressDialog;
                               Tab()->OpenFolder(walk);
                             }),
                             [&] { return Tab()->Browser().ShellList->Items()->Count() == kFolders; }, Settled(),
                             Do([&] { ClickOn(Tab()->InputTree().BntAddAll); }),
                             // Inside the walk: its window shown, placed and painted.
                             [&] { return dialog->Shown() && Tab()->FileCount() > 0; }, Pause(500),
                             [&] {
                               TControl* cancel = FindCaptionedControl(dialog->Gauge()->Parent(), "Cancel");
                               if (cancel == nullptr) return false;
                               SaveScreenShot(std::string("main-window-desktop-walk-") + c.Name + ".png");
                               atClick = Tab()->FileCount();
                               ClickAt(WhereSeen(cancel));
                               return true;
                             },
                             [&] { return !dialog->Shown(); }});
  Run(steps);
  // The loop that ran the steps got back only after the walk returned.
  const int32_t added = Tab()->FileCount();
  EXPECT_EQ(dialog->Tag(), 1) << "the walk was not cancelled";
  EXPECT_GT(atClick, 0);
  // How far the walk got before the click depends on the machine's speed;
  // after it, only a few looks at its messages.
  EXPECT_LT(added, kWhole) << "the walk went on to its end after the click";
  EXPECT_LE(added - atClick, 2000) << "the walk took more than a few looks at its messages to stop";
}

INSTANTIATE_TEST_SUITE_P(Cases, MainWindowDesktopWalk, ::testing::ValuesIn(kWalkCases),
                         [](const ::testing::TestParamInfo<TWalkCase>& I) { return std::string(I.param.Name); });

}  // namespace
