/*
 * Drives the main window through the fixture's Boot, Load, CloseAndFree, Store and StoredSettings
 * helpers, with tab factories that return TTestTab frames recording what the form asks of them
 * (Loads, Stores, Opened, Messages, Finished). Boot(false) leaves the loading timer unfired, and
 * Load fires it. Settings pass through the settings file, so each Boot after CloseAndFree reads
 * what the last close wrote. The tests cover lazy tab creation, placement restore and storing,
 * skin choice, help and link opening, hint placement, roll-up sizing and menu-bar navigation.
 * Several tests save screenshots to the artifact folder.
 */
#include "app/main/bconvert.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/main/aboutwindow.h"
#include "app/main/mainwindow_testing.h"
#include "app/main/xphint.h"
#include "app/settings/marloutils.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/files.h"
#include "platform/rtl/patience_testing.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/rtl/threads.h"
#include "platform/shellapi/shellapi.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/data/storedskin.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/menus/skinmainmenubar.h"
#include "skin/engine/menus/skinmenus.h"

namespace {

// The same rounding as the production Half, so the expected centred position matches it exactly.
int32_t Half(int32_t V) { return int32_t(Round(V / 2.0)); }

// $TMPDIR/pictoval-artifacts/Name.png, checked with pngcheck when installed.
void SavePicture(HWND Wnd, const String& Name) {
  const std::filesystem::path dir = ArtifactDir();
  const String file = (dir / (Name + ".png")).string();
  std::unique_ptr<TBitmap> shot = WindowPixels(Wnd, true);
  // An ASSERT in a void helper returns from the helper only, not from the calling test.
  ASSERT_NE(shot, nullptr);
  ASSERT_TRUE(SavePng(*shot, file));
  // pngcheck runs only if it is installed; otherwise the picture is written unchecked.
  if (std::filesystem::exists("/usr/bin/pngcheck")) {
    EXPECT_EQ(std::system(("/usr/bin/pngcheck -q '" + file + "' >/dev/null 2>&1").c_str()), 0) << file;
  }
}

// The help file sits in the program's folder, which every process of this
// test program shares: the tests that make it or need it missing take turns.
class THelpFileTurn {
 public:
  // O_CREAT makes a lock file beside the help file; flock blocks until no other process holds it.
  explicit THelpFileTurn(const String& Help) : FFd(::open((Help + ".turn").c_str(), O_CREAT | O_RDWR, 0644)) {
    if (FFd >= 0) ::flock(FFd, LOCK_EX);
  }
  ~THelpFileTurn() {
    // Closing the descriptor releases the lock; if open failed there was no lock to release.
    if (FFd >= 0) ::close(FFd);
  }
  // Copying is deleted so the one descriptor is closed only once.
  THelpFileTurn(const THelpFileTurn&) = delete;
  THelpFileTurn& operator=(const THelpFileTurn&) = delete;

 private:
  int FFd;
};

class MainWindow : public TMainWindowTest {};

TEST_F(MainWindow, LoadingTimerMakesTheConvertTabOnceBehindTheGauge) {
  Boot(false);
  EXPECT_FALSE(Form->IsLoaded());
  EXPECT_EQ(FactoryCalls[0], 0);
  // At boot only FormActivate has run, which arms the timer at 30 ms.
  EXPECT_EQ(Form->LoadingTimer->Interval(), 30u);
  Load();
  EXPECT_TRUE(Form->IsLoaded());
  EXPECT_EQ(FactoryCalls[0], 1);
  // The gauge stays at 95, the last step, after it is hidden.
  EXPECT_EQ(Form->TabSheetLoading->Value(), 95);
  EXPECT_FALSE(Form->TabSheetLoading->Visible());
  ASSERT_NE(Tabs[0], nullptr);
  EXPECT_EQ(Tabs[0]->Parent(), static_cast<TWinControl*>(Form->Page1));
  EXPECT_EQ(Tabs[0]->MainForm, Form);
  EXPECT_EQ(Tabs[0]->Loads, 1);
  EXPECT_TRUE(Tabs[0]->Drop->Registered());
  EXPECT_EQ(Tabs[0]->Drop->Control(), Tabs[0]->Tree);
  EXPECT_EQ(Tabs[0]->Finished, 1);
  ASSERT_NE(Form->Settings(), nullptr);
  // Every later activation arms the timer again; the work is not repeated.
  Form->FormActivate(Form);
  Load();
  EXPECT_EQ(FactoryCalls[0], 1);
  EXPECT_EQ(FactoryCalls[1], 0);
}

TEST_F(MainWindow, WithoutARegisteredTabAnEmptyFrameStandsIn) {
  // With no factory for page 0, MakeTab falls back to an empty TFrame.
  RegisterTabFactory(0, nullptr);
  Boot();
  EXPECT_TRUE(Form->IsLoaded());
  ASSERT_NE(Form->ConvertTab(), nullptr);
  EXPECT_EQ(MainTabOf(Form->ConvertTab()), nullptr);
  EXPECT_EQ(Form->ConvertTab()->Parent(), static_cast<TWinControl*>(Form->Page1));
}

TEST_F(MainWindow, RenameTabIsMadeOnItsFirstShowing) {
  Boot();
  // This folder is what the convert tab reports as its ShellListPath, which the rename tab opens.
  Tabs[0]->Folder = Folders.SettingsFolder;
  Form->Pages->SetActivePageIndex(1);
  Form->PagesChange(Form->Pages);
  ASSERT_EQ(FactoryCalls[1], 1);
  EXPECT_EQ(Tabs[1]->Parent(), static_cast<TWinControl*>(Form->Page2));
  EXPECT_EQ(Tabs[1]->Loads, 1);
  EXPECT_TRUE(Tabs[1]->Drop->Registered());
  EXPECT_EQ(Tabs[1]->Opened, std::vector<String>{Folders.SettingsFolder});
  // A second change to page 1 finds FRenameTab set and makes nothing.
  Form->PagesChange(Form->Pages);
  EXPECT_EQ(FactoryCalls[1], 1);
}

TEST_F(MainWindow, BootCloseBootKeepsBoundsSkinAndLastFolder) {
  TempDir dir("mainwin");
  MakeFixed(dir.Path());
  Boot();
  // With no stored file the default settings ask for a maximised window, and 1280 is not under
  // 1024.
  EXPECT_EQ(Form->WindowState(), TWindowState::wsMaximized);  // the first start
  Form->SetWindowState(TWindowState::wsNormal);
  // A 900 x 640 window at 120, 90 ends at 1020, 730, as checked after the next Boot.
  Form->SetBounds(120, 90, 900, 640);
  // SkinMenus[4] has Tag 5, so skin 5 is selected and written at once.
  Form->SkinMenu1Click(Form->SkinMenus[4]);
  Tabs[0]->Folder = dir.Path();
  CloseAndFree();
  ASSERT_TRUE(FileExists(SettingsFile()));

  Boot();
  EXPECT_EQ(Form->WindowState(), TWindowState::wsNormal);
  // Restored because the desktop size matches and both sides lie between 100 and the desktop's
  // size.
  EXPECT_EQ(Form->BoundsRect(), (TRect{120, 90, 1020, 730}));
  EXPECT_TRUE(Form->SkinMenus[4]->Checked());
  EXPECT_EQ(Form->bsSkinData1->CompressedStoredSkin(), Form->Skins[4]);
  EXPECT_EQ(Tabs[0]->Opened, std::vector<String>{dir.Path()});
  EXPECT_TRUE(Tabs[0]->Drop->Registered());
  CloseAndFree();
  EXPECT_EQ(StoredSettings()->SkinNewNo, 5);
}

TEST_F(MainWindow, LastFolderOffAFixedDiskIsForgotten) {
  TempDir dir("mainwin");
  // The folder itself is the mount point of a tmpfs, wherever TMPDIR puts it.
  const String mounts = "/dev/sda1 / ext4 rw 0 0\ntmpfs " + dir.Path() + " tmpfs rw 0 0\n";
  SetMountTableSource([mounts] { return mounts; });
  TProgramSettings stored;
  stored.LastAccessFolder = dir.Path();
  Store(stored);
  Boot();
  EXPECT_TRUE(Tabs[0]->Opened.empty());
  EXPECT_EQ(Form->ProgramSettings().LastAccessFolder, "");
}

// One placement case: the screen, an optional stored placement and the result RestoreWindowBounds
// must give.
struct TBoundsCase {
  const char* Name;
  int32_t ScreenW, ScreenH;
  bool Stored;  // write a settings file with the fields below
  int32_t LastScreenW, LastScreenH, X, Y, W, H;
  bool Maximized;
  // Expected: maximised, and the restored window's client size (0: the
  // stored outer size) and position (-1: centred on the screen).
  bool ExpectMaximized;
  int32_t ClientW, ClientH, Left, Top;
};

TEST_F(MainWindow, RestoreWindowBoundsByScreenAndStoredPlacement) {
  // Traces: 1366 x 768 gets 1130 x 570; lastX 5000 clamps to 1280 - 100 = 1180; lastY -300 clamps
  // to 0; a stored 1600 x 1200 desktop fails and gives 1130 x 760; width 100 fails and gives 1270
  // x 900; 800 wide is maximised although not stored so; 1024 x 768 is not.
  const TBoundsCase cases[] = {
      {"first start on 1366 x 768", 1366, 768, false, 0, 0, 0, 0, 0, 0, true, true, 1130, 570, -1, -1},
      {"lastX beyond the right edge", 1280, 1024, true, 1280, 1024, 5000, 50, 800, 600, false, false, 0, 0, 1180, 50},
      {"lastY above the top", 1280, 1024, true, 1280, 1024, 40, -300, 800, 600, false, false, 0, 0, 40, 0},
      {"another desktop size", 1280, 1024, true, 1600, 1200, 10, 10, 800, 600, false, false, 1130, 760, -1, -1},
      {"stored width too small", 1600, 1200, true, 1600, 1200, 10, 10, 100, 600, false, false, 1270, 900, -1, -1},
      {"800 wide always maximised", 800, 600, true, 800, 600, 10, 10, 700, 500, false, true, 0, 0, 10, 10},
      {"1024 x 768 not maximised", 1024, 768, false, 0, 0, 0, 0, 0, 0, false, false, 870, 570, -1, -1},
  };
  for (const TBoundsCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The work area is 40 shorter than the monitor, while placement compares against the full
    // desktop.
    H().SetMonitors({TMonitorDesc{TRect{0, 0, c.ScreenW, c.ScreenH}, TRect{0, 0, c.ScreenW, c.ScreenH - 40}, "M1"}});
    TProgramSettings stored;
    stored.Maximized = c.Maximized;
    if (c.Stored) {
      stored.lastScreenWidth = c.LastScreenW;
      stored.lastScreenHeight = c.LastScreenH;
      stored.lastX = c.X;
      stored.lastY = c.Y;
      stored.lastWidth = c.W;
      stored.lastHeight = c.H;
    }
    Store(stored);
    Boot(false);
    EXPECT_EQ(Form->WindowState() == TWindowState::wsMaximized, c.ExpectMaximized);
    // Returning to normal exposes the restored size and position to the checks below.
    Form->SetWindowState(TWindowState::wsNormal);
    if (c.ClientW != 0) {
      EXPECT_EQ(Form->ClientWidth(), c.ClientW);
      EXPECT_EQ(Form->ClientHeight(), c.ClientH);
    } else {
      EXPECT_EQ(Form->Width(), c.W);
      EXPECT_EQ(Form->Height(), c.H);
    }
    // Centring uses the actual outer width, which is the client size plus the border.
    EXPECT_EQ(Form->Left(), c.Left >= 0 ? c.Left : Half(c.ScreenW - Form->Width()));
    EXPECT_EQ(Form->Top(), c.Top >= 0 ? c.Top : Half(c.ScreenH - Form->Height()));
    // Freeing the form makes the next Boot build a new one that reads the new settings.
    delete Form;
    Form = nullptr;
  }
}

TEST_F(MainWindow, ClosingStoresTheRestoredPlacementOfAMaximisedWindow) {
  Boot();
  Form->SetWindowState(TWindowState::wsNormal);
  Form->SetBounds(30, 40, 700, 500);
  Form->SetWindowState(TWindowState::wsMaximized);
  CloseAndFree();
  auto s = StoredSettings();
  // Maximised after 30, 40, 700 x 500 were set, the stored rectangle is still that normal one.
  EXPECT_EQ((TRect{s->lastX, s->lastY, s->lastX + s->lastWidth, s->lastY + s->lastHeight}), (TRect{30, 40, 730, 540}));
  EXPECT_TRUE(s->Maximized);
  // The default desktop size is recorded with it.
  EXPECT_EQ(s->lastScreenWidth, 1280);
  EXPECT_EQ(s->lastScreenHeight, 1024);
}

TEST_F(MainWindow, StoredSkinNumbersOutsideTheMenuSelectSkinOne) {
  // SkinNumber maps only "2" to "10", so 0 and 11 both select skin 1.
  for (int32_t stored : {0, 11}) {
    SCOPED_TRACE(stored);
    TProgramSettings s;
    s.SkinNewNo = stored;
    Store(s);
    Boot();
    EXPECT_TRUE(Form->SkinMenus[0]->Checked());
    for (int32_t i = 1; i < 10; ++i) EXPECT_FALSE(Form->SkinMenus[i]->Checked());
    EXPECT_EQ(Form->bsSkinData1->CompressedStoredSkin(), Form->Skins[0]);
    // SkinNo is left as stored until close, when StoreSkinChoice writes the checked skin to both
    // numbers.
    EXPECT_EQ(Form->ProgramSettings().SkinNo, stored);
    CloseAndFree();
    EXPECT_EQ(StoredSettings()->SkinNewNo, 1);
    EXPECT_EQ(StoredSettings()->SkinNo, 1);
  }
}

// A skin chosen is written at once, so a crash or a kill later keeps it;
// before the convert tab is loaded the stored convert settings stay as they
// were instead of being replaced by defaults.
TEST_F(MainWindow, AChosenSkinIsWrittenAtOnce) {
  TProgramSettings stored;
  stored.PictovalSettings1 = "kept until the tab is loaded";
  Store(stored);
  Boot(false);
  // SkinMenus[6] has Tag 7; with no FSettings yet, SaveSettings only saves the program settings,
  // so the stored convert text stays.
  Form->SkinMenu1Click(Form->SkinMenus[6]);
  EXPECT_EQ(StoredSettings()->SkinNewNo, 7);
  EXPECT_EQ(StoredSettings()->PictovalSettings1, "kept until the tab is loaded");
  Load();
  Form->SkinMenu1Click(Form->SkinMenus[2]);
  EXPECT_EQ(StoredSettings()->SkinNewNo, 3);
  // After Load, FSettings exists, so choosing a skin also stores the tab's controls.
  EXPECT_EQ(Tabs[0]->Stores, 1) << "the tab's controls are written with the skin";
}

TEST_F(MainWindow, SkinFourLeavesTheRenameButtonsPlain) {
  Boot();
  TbsSkinButton* button = Tabs[0]->BntRename;
  EXPECT_EQ(button->SkinData(), Form->bsSkinData1);
  // Tag 4 gives the text "4", for which ApplyPlainButtonsSkin passes a null skin.
  Form->SkinMenu1Click(Form->SkinMenus[3]);
  EXPECT_EQ(button->SkinData(), nullptr);
  EXPECT_TRUE(Form->SkinMenus[3]->Checked());
  Form->SkinMenu1Click(Form->SkinMenus[4]);
  EXPECT_EQ(button->SkinData(), Form->bsSkinData1);
  EXPECT_FALSE(Form->SkinMenus[3]->Checked());
}

// Each slot holds its own skin: the one whose name is its menu caption.
TEST_F(MainWindow, EveryMenuSkinIsAStoredSkinWithData) {
  Boot(false);
  int64_t packed = 0;
  for (int32_t i = 0; i < 10; ++i) {
    TbsCompressedStoredSkin* stored = Form->Skins[i];
    // Slot i holds Tag i + 1 and the resource named i + 1 followed by ".skn".
    EXPECT_EQ(Form->SkinMenus[i]->Tag(), i + 1);
    EXPECT_EQ(stored->FileName(), "skin.ini");
    EXPECT_EQ(stored->CompressedFileName(), IntToStr(i + 1) + ".skn");
    ASSERT_FALSE(stored->IsEmpty()) << "Skin" << i + 1;
    packed += stored->PackedData()->Size();
    TbsSkinData data(nullptr);
    ASSERT_TRUE(data.LoadCompressedStoredSkin(stored)) << "Skin" << i + 1;
    EXPECT_EQ(data.SkinName, Form->SkinMenus[i]->Caption()) << "Skin" << i + 1;
  }
  // The packed skins together stay under 4 MiB (4 << 20 bytes).
  EXPECT_LT(packed, 4 << 20);
  EXPECT_EQ(Form->SkinMenus[8]->Caption(), "Windows Vista / Windows 7");
  EXPECT_FALSE(Form->bsSkinData1->Empty);
}

TEST_F(MainWindow, FrameSkinToggleNeedsTheConvertTab) {
  Boot(false);
  // Before Load FConvertTab is null, so the toggle returns without changing the setting or
  // closing.
  Form->ToggleSkinWinBorder();
  EXPECT_FALSE(Form->ProgramSettings().SkinWinBorder);
  EXPECT_FALSE(App->Terminated());
  Load();
  Form->SkinWinBorderClick(Form->SkinWinBorder);
  EXPECT_EQ(Tabs[0]->Messages,
            std::vector<String>{"The program closes now to keep this change; start it again to see it."});
  // After Pump the close has run: settings are saved and the application is terminating.
  Pump();
  EXPECT_TRUE(App->Terminated());
  EXPECT_TRUE(StoredSettings()->SkinWinBorder);
}

TEST_F(MainWindow, CloseWritesThroughLiveSettingsAndFreesThemAfterTheTabs) {
  Boot();
  Form->Close();
  Pump();
  // The live settings exist, so closing stored the tab's controls once.
  EXPECT_EQ(Tabs[0]->Stores, 1);
  EXPECT_FALSE(Tabs[0]->Drop->Registered());
  EXPECT_FALSE(Form->Visible());
  // The tab still may write to the settings while the window goes.
  EXPECT_NE(Form->Settings(), nullptr);
  EXPECT_FALSE(StoredSettings()->PictovalSettings1.empty());
}

// Both tabs get the one state of the previews; its four zoom flags go into
// the settings file, and the conversion preview's two come back at the next
// start while the viewer's start afresh.
TEST_F(MainWindow, PreviewMemoryIsSharedByTheTabsAndItsZoomFlagsStored) {
  Boot();
  Form->Pages->SetActivePageIndex(1);
  Form->PagesChange(Form->Pages);
  ASSERT_NE(Tabs[0]->Memory, nullptr);
  EXPECT_EQ(Tabs[1]->Memory, Tabs[0]->Memory);
  // Conversion.At100 starts true by default.
  EXPECT_TRUE(Tabs[0]->Memory->Conversion.At100) << "the default";
  Tabs[0]->Memory->Viewer.At100 = Tabs[0]->Memory->Viewer.Force100 = true;
  Tabs[0]->Memory->Conversion.At100 = Tabs[0]->Memory->Conversion.Force100 = false;
  CloseAndFree();
  const TLoadedConvertSettings stored = LoadConvertSettings(*StoredSettings());
  // Z0 holds the viewer's flags and Z1 the conversion preview's, in the order StoreTabSettings
  // passes them.
  EXPECT_TRUE(stored.Settings->previewZ0_100);
  EXPECT_TRUE(stored.Settings->previewZ0_Force100);
  EXPECT_FALSE(stored.Settings->previewZ1_100);
  EXPECT_FALSE(stored.Settings->previewZ1_Force100);

  Boot();
  ASSERT_NE(Tabs[0]->Memory, nullptr);
  // The conversion flags come back as stored (false), while the viewer's start afresh at false.
  EXPECT_FALSE(Tabs[0]->Memory->Conversion.At100);
  EXPECT_FALSE(Tabs[0]->Memory->Conversion.Force100);
  EXPECT_FALSE(Tabs[0]->Memory->Viewer.At100);
  EXPECT_FALSE(Tabs[0]->Memory->Viewer.Force100);
}

TEST_F(MainWindow, ServicesPlaceDialogs) {
  Boot();
  TForm dialog(nullptr);
  dialog.SetBounds(0, 0, 301, 200);
  Form->CenterOnMainMonitor(&dialog);
  // (1280 - 301) / 2 = 489.5 -> 490; (1024 - 200 - 25) / 2 = 399.5 -> 400.
  EXPECT_EQ(dialog.Left(), 490);
  EXPECT_EQ(dialog.Top(), 400);
  // The static SetClientSize works on any form, not only the main one.
  TBatchConvert::SetClientSize(&dialog, 250, 150);
  EXPECT_EQ(dialog.ClientWidth(), 250);
  EXPECT_EQ(dialog.ClientHeight(), 150);
}

// Help > License agreement opens its topic of the help file; without one it
// says so, as F1 does, rather than doing nothing.
TEST_F(MainWindow, HelpGoesToTheLauncherOnlyWhenTheFileExists) {
  std::vector<String> opened;
  TBatchConvert::SetHelpLauncher(
      [&](const String& File, const String& Topic) { opened.push_back(File + "::" + Topic); });
  Boot();
  const String help = Form->ProgramFolder() + kHelpFileName;
  // The lock is held while the help file's presence matters and is released at the end of the
  // scope.
  THelpFileTurn turn(help);
  Form->LicenseAgreement1->Click();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(Tabs[0]->Messages, std::vector<String>{"The help file is not installed: " + help});
  { TFileStream(help, fmCreate); }
  Form->LicenseAgreement1->Click();
  DeleteFile(help);
  EXPECT_EQ(opened, std::vector<String>{help + "::License.htm"});
  // With the file present, no second message is added.
  EXPECT_EQ(Tabs[0]->Messages.size(), 1u);
  TBatchConvert::SetHelpLauncher(nullptr);
}

TEST_F(MainWindow, HandlerExceptionsAreDroppedButReported) {
  Boot();
  // The application handler ignores the exception, yet the recorder still receives exactly one
  // record.
  App->OnException = IgnoreApplicationException;
  TTimer timer(nullptr);
  timer.SetInterval(10);
  timer.SetOnTimer([&](TObject*) {
    // Disabled before throwing, so the handler runs only once.
    timer.SetEnabled(false);
    throw EConvertError("bad number");
  });
  // Moving the test clock by 10 ms makes the 10 ms timer fire.
  H().AdvanceClock(10);
  const std::vector<TGuardedRecord> r = Recorder.Take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].ClassName, "EConvertError");
  EXPECT_EQ(r[0].Message, "bad number");
}

}  // namespace

namespace {

TEST_F(MainWindow, PictureInSkinNineWithItsFrame) {
  TProgramSettings stored;
  stored.SkinNewNo = 9;
  stored.SkinWinBorder = true;
  stored.Maximized = false;
  Store(stored);
  // The gauge as it stands when the tab is made.
  RegisterTabFactory(0, [this](TComponent* Owner, TWinControl*) -> TFrame* {
    EXPECT_EQ(Form->TabSheetLoading->Value(), 40);
    EXPECT_TRUE(Form->TabSheetLoading->Visible());
    SavePicture(Form->Handle(), "main-window-skin9-loading");
    return Tabs[0] = new TTestTab(Owner);
  });
  Boot();
  EXPECT_TRUE(Form->bsSkinData1->SkinnableForm());
  Form->SetBounds(40, 30, 800, 520);
  // Pump lets the move and resize paint before the picture is taken.
  Pump();
  SavePicture(Form->Handle(), "main-window-skin9");
  Form->Pages->SetActivePageIndex(1);
  Form->PagesChange(Form->Pages);
  Pump();
  SavePicture(Form->Handle(), "main-window-skin9-rename-page");
}

}  // namespace

namespace {

TEST_F(MainWindow, WindowClassCaptionAndClientSize) {
  Boot(false);
  EXPECT_EQ(FindWindow(kMainWindowClassName, nullptr), Form->Handle());
  EXPECT_EQ(Form->Caption(), "Corvane Pictoval 2.9");
  EXPECT_EQ(App->Title(), "Corvane Pictoval 2.9");
  EXPECT_TRUE(Form->KeyPreview());
  EXPECT_EQ(Form->Font()->Name(), "Arial");
}

TEST_F(MainWindow, InvisibleUntilTheConvertTabIsLoaded) {
  Boot(false);
  // The blending checks hold only for this FOSCode, the one LoadingTimerTimer turns blending off
  // for.
  ASSERT_EQ(Form->OSCode(), 7);
  EXPECT_TRUE(Form->AlphaBlend());
  EXPECT_EQ(Form->AlphaBlendValue(), 0);
  Load();
  EXPECT_FALSE(Form->AlphaBlend());
  EXPECT_EQ(Form->AlphaBlendValue(), 255);
}

TEST_F(MainWindow, ShowLoadsTheApplicationCursors) {
  Boot(false);
  // Each listed number maps to a cursor other than the default, and 1226 and 1227 share one.
  for (int32_t number : {1225, 1226, 1227, 1228, 1780, 1782})
    EXPECT_NE(Screen->Cursors(number), Screen->Cursors(crDefault)) << number;
  EXPECT_EQ(Screen->Cursors(1226), Screen->Cursors(1227));
}

TEST_F(MainWindow, AboutRunsModallyAndGoesAfterwards) {
  Boot();
  TDialogScript script;
  // The script expects the modal About window, takes its picture, then presses Esc to close it.
  script.ExpectModalForm("About")
      .Do([&](TScriptTarget t, const auto&) {
        ASSERT_NE(dynamic_cast<TAboutWindow*>(t.Form), nullptr);
        SavePicture(t.Form->Handle(), "about-window");
      })
      .Key(VK_ESCAPE);
  Form->CompanyLinkClick(Form);
  EXPECT_EQ(script.Log().size(), 1u);
  // No component left on the form is an About window, so it was freed after it closed.
  for (int32_t i = 0; i < Form->ComponentCount(); ++i)
    EXPECT_EQ(dynamic_cast<TAboutWindow*>(Form->Components(i)), nullptr) << "the About window was freed";
}

// About closes on Enter and on Esc from the start, with the focus on Close;
// neither key opens the home page.
TEST_F(MainWindow, AboutClosesOnEnterAndEscWithTheFocusOnClose) {
  int32_t launches = 0;
  // The launcher counts calls and reports success; a nonzero count means some key opened the home
  // page.
  SetShellLauncher([&](const String&, const String&) { return ++launches, true; });
  Boot();
  for (const uint32_t key : {VK_RETURN, VK_ESCAPE}) {
    SCOPED_TRACE(key);
    TDialogScript script;
    script.ExpectModalForm("About")
        .Do([&](TScriptTarget t, const auto&) {
          auto* about = dynamic_cast<TAboutWindow*>(t.Form);
          ASSERT_NE(about, nullptr);
          // From the start the focus is on the Close button, whichever key is then pressed.
          EXPECT_EQ(about->ActiveControl(), about->BntClose);
        })
        .Key(key);
    Form->About1->Click();
    EXPECT_EQ(script.Log().size(), 1u);
  }
  EXPECT_EQ(launches, 0);
  SetShellLauncher(nullptr);
}

// Help, and the home page from the menu and from About: when no program can
// open the file or the address, whether no opener is there or the one there
// fails, a message box says so and holds the address, focused and selected,
// to copy.
TEST_F(MainWindow, WhatNoProgramCanOpenIsToldWithTheAddressToCopy) {
  Boot();
  const String help = Form->ProgramFolder() + kHelpFileName;
  THelpFileTurn turn(help);
  { TFileStream(help, fmCreate); }
  // Two opener folders for PATH: "none" has no xdg-open, and "failing" has one that exits with 3.
  TempDir openers("openers");
  ForceDirectories(openers / "failing");
  ForceDirectories(openers / "none");
  std::ofstream(openers / "failing/xdg-open") << "#!/bin/sh\nexit 3\n";
  ASSERT_EQ(::chmod((openers / "failing/xdg-open").c_str(), 0755), 0);
  const String oldPath = std::getenv("PATH");
  // The launch has ended and its report, if any, has been handled.
  const auto settle = [] {
    ASSERT_TRUE(WaitForShellLaunches(HangCeilingMs()));
    TThread::CheckSynchronize();
  };
  const struct {
    const char* Name;
    bool InAbout;
    std::function<void()> Open;
    String Target;
  } whats[] = {
      {"Help, Help", false, [&] { Form->Help2->Click(), settle(); }, help},
      {"Help, License agreement", false, [&] { Form->LicenseAgreement1->Click(), settle(); }, help},
      {"Help, Home page", false, [&] { Form->HomePage1->Click(), settle(); }, kHomePage},
      {"About, Home page", true, [&] { Form->About1->Click(); }, kHomePage},
  };
  // Each way of opening is tried with no opener and with a failing opener.
  for (const char* folder : {"none", "failing"})
    for (const auto& what : whats) {
      SCOPED_TRACE(String(what.Name) + " with the opener " + folder);
      setenv("PATH", (openers / folder).c_str(), 1);
      TDialogScript script;
      if (what.InAbout)
        script.ExpectModalForm("About").Do([&](TScriptTarget t, const auto&) {
          // The home page button is clicked inside About; the warning shows while About is still
          // open, then About is closed.
          dynamic_cast<TAboutWindow*>(t.Form)->BntHomePage->ButtonClick();
          settle();
          t.Form->SetModalResult(mrOk);
        });
      script.ExpectModalForm("Warning").Do([&](TScriptTarget t, const auto&) {
        // The warning holds the target in an edit named Target, focused and fully selected so it
        // can be copied.
        auto* field = dynamic_cast<TbsSkinCustomEdit*>(t.Form->FindComponent("Target"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->Text(), what.Target);
        EXPECT_EQ(t.Form->ActiveControl(), field);
        EXPECT_EQ(field->SelLength(), int32_t(what.Target.size()));
        // The index of the case in whats keeps each picture name unique.
        SavePicture(t.Form->Handle(), String("cannot-open-") + folder + "-" + IntToStr(int32_t(&what - whats)));
        t.Form->SetModalResult(mrOk);
      });
      what.Open();
    }
  // PATH is restored for the tests that follow.
  setenv("PATH", oldPath.c_str(), 1);
  DeleteFile(help);
}

// F1 and Help > Help open the help file; without one they say so.
TEST_F(MainWindow, F1OpensTheHelpFile) {
  std::vector<String> opened;
  TBatchConvert::SetHelpLauncher(
      [&](const String& File, const String& Topic) { opened.push_back(File + "|" + Topic); });
  Boot();
  const String help = Form->ProgramFolder() + kHelpFileName;
  THelpFileTurn turn(help);
  Form->Help2->Click();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(Tabs[0]->Messages, std::vector<String>{"The help file is not installed: " + help});
  { TFileStream(help, fmCreate); }
  // F1 and Help > Help both reach the launcher with an empty topic.
  Press(VK_F1);
  Form->Help2->Click();
  DeleteFile(help);
  EXPECT_EQ(opened, (std::vector<String>{help + "|", help + "|"}));
  EXPECT_EQ(Tabs[0]->Messages.size(), 1u);
  TBatchConvert::SetHelpLauncher(nullptr);
}

TEST_F(MainWindow, HintWindowStaysOnTheDesktop) {
  Boot(false);
  std::unique_ptr<THintWindow> hint(App->HintWindowClass()(nullptr));
  ASSERT_NE(dynamic_cast<TXPHintWindow*>(hint.get()), nullptr);
  struct TCase {
    TRect Rect;
    TPoint Expected;
  };
  // The default desktop is 1280 x 1024; the height grows by 4.
  const TCase cases[] = {
      {TRect{100, 100, 200, 116}, TPoint{100, 100}},
      {TRect{1250, 100, 1350, 116}, TPoint{1280 - 100 - 5, 100}},
      {TRect{100, 1020, 200, 1036}, TPoint{100, 1024 - 20 - 32}},
      {TRect{-40, 100, 60, 116}, TPoint{0, 100}},
  };
  for (const TCase& c : cases) {
    hint->ActivateHint(c.Rect, "Hint text");
    EXPECT_EQ((TPoint{hint->Left(), hint->Top()}), c.Expected) << c.Rect.Left << "," << c.Rect.Top;
    EXPECT_EQ(hint->Height(), 20);
  }
  Pump();
  SavePicture(hint->Handle(), "xp-hint-window");
}

}  // namespace

namespace {

// Minimised by the application (as the viewer's minimise takes the program
// down) and restored, the window is stored in the state it had before, in
// either border, and the next start opens so.
TEST_F(MainWindow, AMinimiseAndRestoreKeepsTheStoredState) {
  // Every combination of border and stored state is checked.
  for (const bool skinBorder : {false, true})
    for (const bool maximized : {true, false}) {
      SCOPED_TRACE(std::string(skinBorder ? "skin's border, " : "system's border, ") +
                   (maximized ? "maximised" : "normal"));
      TProgramSettings stored;
      stored.SkinWinBorder = skinBorder;
      stored.lastScreenWidth = 1280;
      stored.lastScreenHeight = 1024;
      stored.lastX = 50;
      stored.lastY = 60;
      stored.lastWidth = 700;
      stored.lastHeight = 500;
      stored.Maximized = maximized;
      Store(stored);
      // Reads the maximised state from the object that owns it under each border.
      const auto shownMaximized = [&] {
        return skinBorder ? Form->bsSkinForm1->WindowState() == 2 : Form->WindowState() == TWindowState::wsMaximized;
      };
      Boot();
      ASSERT_EQ(shownMaximized(), maximized);
      // Minimising goes through the application, not the form.
      App->Minimize();
      Pump();
      EXPECT_TRUE(IsIconic(Form->Handle()));
      App->Restore();
      Pump();
      EXPECT_EQ(shownMaximized(), maximized);
      CloseAndFree();
      std::unique_ptr<TProgramSettings> s = StoredSettings();
      EXPECT_EQ(s->Maximized, maximized);
      // The stored normal rectangle 50, 60, 700 x 500 survives the minimise and restore unchanged.
      EXPECT_EQ((TRect{s->lastX, s->lastY, s->lastX + s->lastWidth, s->lastY + s->lastHeight}),
                (TRect{50, 60, 750, 560}));
      Boot();
      EXPECT_EQ(shownMaximized(), maximized);
      CloseAndFree();
    }
}

TEST_F(MainWindow, SkinnedFramePlacementGoesThroughTheSkinForm) {
  TProgramSettings stored;
  stored.SkinWinBorder = true;
  stored.SkinNewNo = 9;
  stored.lastScreenWidth = 1280;
  stored.lastScreenHeight = 1024;
  stored.lastX = 50;
  stored.lastY = 60;
  stored.lastWidth = 700;
  stored.lastHeight = 500;
  stored.Maximized = true;
  Store(stored);
  Boot();
  // The skin form's window state shows the maximised start, and its restore rectangle holds the
  // stored size.
  EXPECT_EQ(Form->bsSkinForm1->WindowState(), 2);
  TRect restore;
  Form->bsSkinForm1->GetRestoreRect(restore);
  EXPECT_EQ(restore, (TRect{50, 60, 750, 560}));
  CloseAndFree();
  auto s = StoredSettings();
  EXPECT_EQ((TRect{s->lastX, s->lastY, s->lastX + s->lastWidth, s->lastY + s->lastHeight}), (TRect{50, 60, 750, 560}));
  EXPECT_TRUE(s->Maximized);

  // Rolled up and moved: the place it stands at, with the height it rolls
  // down to.
  s->Maximized = false;
  Store(*s);
  Boot();
  Form->bsSkinForm1->SetRollUpState(true);
  Form->SetLeft(300);
  CloseAndFree();
  s = StoredSettings();
  EXPECT_EQ((TRect{s->lastX, s->lastY, s->lastX + s->lastWidth, s->lastY + s->lastHeight}),
            (TRect{300, 60, 1000, 560}));
  EXPECT_FALSE(s->Maximized);
}

// The window system's idea of the window's limits, as a user's sizing meets
// them.
MINMAXINFO Limits(HWND Wnd) {
  // WM_GETMINMAXINFO reports the tracking limits a user's sizing will meet.
  MINMAXINFO mmi{};
  SendMessage(Wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  return mmi;
}

// Finds a skin system-menu item by name, or returns null.
TMenuItem* SysMenuItem(TbsSkinForm* Skin, const String& Name) {
  TMenuItem* items = Skin->GetSysMenuItems();
  for (int32_t i = 0; i < items->Count(); ++i)
    if (items->Items(i)->Name() == Name) return items->Items(i);
  return nullptr;
}

// The skin's own border, pages that need more than the caption: the system
// menu's RollUp leaves the caption alone, and its Restore gives back the
// height and the pages' minimum.
TEST_F(MainWindow, RolledUpTheWindowIsItsCaptionUntilRestored) {
  TProgramSettings stored;
  stored.SkinNewNo = 2;
  stored.SkinWinBorder = true;
  stored.lastScreenWidth = 1280;
  stored.lastScreenHeight = 1024;
  stored.lastX = 60;
  stored.lastY = 40;
  stored.lastWidth = 900;
  stored.lastHeight = 676;
  stored.Maximized = false;
  Store(stored);
  RegisterTabFactory(0, [this](TComponent* Owner, TWinControl*) -> TFrame* {
    Tabs[0] = new TTestTab(Owner);
    // A 600 x 400 minimum makes KeepPagesWhole set a form minimum above 400 once the frame is
    // added.
    Tabs[0]->Minimum = TPoint{600, 400};
    return Tabs[0];
  });
  Boot();
  TbsSkinForm* skin = Form->bsSkinForm1;
  ASSERT_TRUE(Form->bsSkinData1->SkinnableForm());
  ASSERT_EQ(Form->Height(), 676);
  const int32_t least = Limits(Form->Handle()).ptMinTrackSize.Y;
  ASSERT_GT(least, 400);

  ASSERT_NE(SysMenuItem(skin, "BSF_ROLLUP"), nullptr);
  SysMenuItem(skin, "BSF_ROLLUP")->Click();
  Pump();
  const int32_t caption = skin->GetMinHeight();
  EXPECT_TRUE(skin->RolledUp());
  EXPECT_LT(caption, 100);
  EXPECT_EQ(Form->Height(), caption);
  // Rolled up, ConstrainedResize drops the minimum height, so the tracking minimum is the caption
  // height.
  EXPECT_EQ(Limits(Form->Handle()).ptMinTrackSize.Y, caption);
  SavePicture(Form->Handle(), "main-window-rolled-up");
  // Another skin while rolled up keeps it rolled up.
  Form->SkinMenu1Click(Form->SkinMenus[2]);
  Pump();
  EXPECT_EQ(Form->Height(), skin->GetMinHeight());

  ASSERT_NE(SysMenuItem(skin, "BSF_RESTORE"), nullptr);
  SysMenuItem(skin, "BSF_RESTORE")->Click();
  Pump();
  EXPECT_FALSE(skin->RolledUp());
  // Restoring gives back the 676 height, and the pages' minimum applies again.
  EXPECT_EQ(Form->Height(), 676);
  EXPECT_GT(Limits(Form->Handle()).ptMinTrackSize.Y, 400);
  SavePicture(Form->Handle(), "main-window-rolled-down");
  Form->SetHeight(200);
  // Asking for 200 is held at the minimum tracking height.
  EXPECT_EQ(Form->Height(), Limits(Form->Handle()).ptMinTrackSize.Y);
}

}  // namespace

namespace {

// Finds the menu-bar item whose source item has the given caption, or returns null.
TbsSkinMainMenuBarItem* BarItem(TbsSkinMainMenuBar* Bar, const String& Caption) {
  for (int32_t i = 0; i < Bar->ObjectCount(); ++i)
    if (auto* item = dynamic_cast<TbsSkinMainMenuBarItem*>(Bar->Objects(i)))
      if (item->SourceItem != nullptr && item->SourceItem->Caption() == Caption) return item;
  return nullptr;
}

// Finds a popup window's item by its source caption, or returns null.
TbsSkinMenuItem* WindowItem(TbsSkinPopupWindow* W, const String& Caption) {
  for (int32_t i = 0; i < W->ItemCount(); ++i)
    if (W->Items(i)->SourceItem->Caption() == Caption) return W->Items(i);
  return nullptr;
}

TEST_F(MainWindow, SkinChosenThroughTheMenuBar) {
  Boot();
  TbsSkinMainMenuBarItem* settings = BarItem(Form->bsSkinMainMenuBar1, "&Settings");
  ASSERT_NE(settings, nullptr);
  const TRect r = settings->BarRect;
  ClickAt(Form->bsSkinMainMenuBar1, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  TbsSkinMenu* menu = Form->bsSkinForm1->SkinMenu();
  ASSERT_EQ(menu->WindowCount(), 1);
  TbsSkinMenuItem* change = WindowItem(menu->Windows(0), "Change &skin");
  ASSERT_NE(change, nullptr);
  const TRect c = change->ItemRect;
  MoveTo(menu->Windows(0), (c.Left + c.Right) / 2, (c.Top + c.Bottom) / 2);
  // Hovering over "Change skin" opens the submenu only after time passes, so the clock is moved
  // 1000 ms.
  H().AdvanceClock(1000);
  ASSERT_EQ(menu->WindowCount(), 2);
  TbsSkinPopupWindow* skins = menu->Windows(1);
  // The skin submenu has twelve items.
  ASSERT_EQ(skins->ItemCount(), 12);
  SavePicture(skins->Handle(), "main-window-skin-menu");
  TbsSkinMenuItem* xp = WindowItem(skins, "Windows XP");
  ASSERT_NE(xp, nullptr);
  ClickAt(skins, (xp->ItemRect.Left + xp->ItemRect.Right) / 2, (xp->ItemRect.Top + xp->ItemRect.Bottom) / 2);
  // The clicked item is SkinMenus[5], Tag 6, so Skins[5] becomes the current skin, and the check
  // moves off slot 8.
  EXPECT_TRUE(Form->SkinMenus[5]->Checked());
  EXPECT_FALSE(Form->SkinMenus[8]->Checked());
  EXPECT_EQ(Form->bsSkinData1->CompressedStoredSkin(), Form->Skins[5]);
}

}  // namespace
