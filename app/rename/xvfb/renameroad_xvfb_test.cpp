// The rename road on real windows under a private X server: the main window
// on the SDL2 backend, driven by real input through XTest from a timer of the
// test while the program's own loops run: page 1, the folder typed into the
// source-folder edit (one Return through its auto-complete list), "Add all",
// the date template, Start, Yes, the run; and a preview that marks a name the
// run would refuse. Screenshots of the dialogs are kept in the output folder
// and must pass pngcheck; the folder's digests stay the same. Every wait is
// bounded.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main/bconvert.h"
#include "app/main/xvfb_road_testing.h"
#include "app/main/tabregistry.h"
#include "app/rename/batchrenametab.h"
#include "app/input/inputbrowser.h"
#include "app/input/inputtree.h"
#include "app/rename/camerafixture_testing.h"
#include "app/rename/renamedialog.h"
#include "app/settings/commonclass.h"
#include "app/settings/marloutils.h"
#include "app/settings/settingsstore.h"
#include "imaging/io/codecs/psd/fileformats.h"
#include "imaging/io/core/ieformats.h"
#include "platform/gui/backends/sdl_backend.h"
#include "platform/gui/backends/xvfb/x11_probe.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/graphics.h"
#include "platform/gui/win_internal.h"
#include "platform/gui/win_readback.h"
#include "platform/gui/windows.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/dates.h"
#include "platform/rtl/files.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/dialogs_shell.h"
#include "platform/vcl/forms.h"
#include "shell/shelllist.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpagecontrol.h"

namespace {

const uint64_t kRoadTimeoutMs = HangCeilingMs();  // only a hang reaches it
const char* const kTemplate = "$Y$M$D_$H$N$S_#";

// Registered at static initialisation, so the environment is in place before any test in the file
// runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

// A step that clicks the control Which names (looked up when the step runs).
template <class F>
TRoadDriver::TStep ClickStep(F Which) {
  // The step returns true after one click so the driver can go on. Which is called only then, so
  // controls created by earlier steps are found.
  return [Which] {
    ClickOn(Which());
    return true;
  };
}

class RenameRoad : public TMainWindowXvfbTest {
 protected:
  // When the base fixture is not ready, the rest of the setup is skipped.
  void SetUp() override {
    TMainWindowXvfbTest::SetUp();
    if (!Ready()) return;
    // Both the test's expected prefixes and the program run in this process, so they read file
    // dates in the same zone.
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    Dir = Root.File("pictures");
    // The sub folder gives the listing a folder entry and holds the copied camera picture found by
    // the recursive scan.
    std::filesystem::create_directories(Dir + "/sub");
    RegisterBatchRenameTab();
    // As the program does: the folder edit completes what is typed.
    InstallShellDialogs();
  }

  // The steps from a shown main window to its rename page browsing Dir: the
  // page's tab clicked, the folder typed with its auto-complete list open and
  // one Return, the list showing Entries items.
  static std::vector<TRoadDriver::TStep> BrowseOnRenamePage(TBatchConvert* Form, TBatchRenameTab*& Tab,
                                                            const std::string& Folder, int32_t Entries) {
    // Each step is a callable returning bool. Steps that test a state, such as IsLoaded or
    // Showing, are waits, while action steps return true once they have acted.
    return {
        [=] { return Form->IsLoaded(); },
        Settled(),
        [=] {
          // Index 1 is the rename page. Its tab rectangle is turned into screen coordinates at its
          // centre for the real click.
          const TRect r = Form->Pages->GetTabRect(1);
          ClickAt(Form->Pages->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}));
          return true;
        },
        [=, &Tab] {
          // Tab is passed by reference, so steps built before the page existed see it once this
          // step fills it in.
          Tab = dynamic_cast<TBatchRenameTab*>(Form->RenameTab());
          return Tab != nullptr && Tab->Showing();
        },
        Settled(),
        ClickStep([&Tab] { return Tab->Browser().SourceFolder; }),
        [&Tab, Folder] { return GetFocus() == Tab->Browser().SourceFolder->Handle() && TypeKeys(Folder); },
        [&Tab] { return AutoCompletePopup(Tab->Browser().SourceFolder->Handle()) != nullptr && Press("Return"); },
        [&Tab, Entries] { return Tab->Browser().ShellList->Items()->Count() == Entries; },
        Settled(),
    };
  }

  std::string Dir;
};

TEST_F(RenameRoad, DateTemplateRunWithRealInput) {
  REQUIRE_CAMERA_FIXTURE();
  // Builds the expected prefix for every regular file, including sub/camera.jpg, keyed by full
  // path.
  ASSERT_TRUE(MakeCameraJpegs(Dir));
  ASSERT_TRUE(MakePng(Dir + "/plain.png"));
  std::filesystem::copy_file(Dir + "/" + kCameraSamples[0], Dir + "/sub/camera.jpg");
  std::map<std::string, std::string> expected;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Dir)) {
    if (!e.is_regular_file()) continue;
    const std::string path = e.path().string();
    expected[path] = NameExtension(path) == ".png" ? FileDatePrefix(path) : ExifDatePrefix(path);
    ASSERT_EQ(expected[path].size(), 15u) << path;
  }
  const auto digests = Digests(Dir);
  // The number of entries directly in Dir, including sub, which the shell list must reach.
  const auto top = std::distance(std::filesystem::directory_iterator(Dir), std::filesystem::directory_iterator());

  TBatchConvert* form = ShowMainWindow();
  ASSERT_NE(form, nullptr);
  TBatchRenameTab* tab = nullptr;
  TForm* confirm = nullptr;
  TBatchRenameDialog* dialog = nullptr;
  std::vector<std::string> rows;
  bool saved = false;
  // The browsing steps come first, then the add, the template, Start, Yes, and the finished run.
  std::vector<TRoadDriver::TStep> steps = BrowseOnRenamePage(form, tab, Dir, int32_t(top));
  steps.insert(steps.end(),
               {
                   ClickStep([&] { return tab->InputTree().BntAddAll; }),
                   [&] { return tab->FileCount() == int32_t(expected.size()); },
                   Settled(),
                   ClickStep([&] { return tab->NameEdit; }),
                   [&] { return Press("End") && Press("Home", true) && TypeKeys(kTemplate); },
                   [&] { return tab->NameEdit->Text() == kTemplate; },
                   Settled(),
                   ClickStep([&] { return tab->BntStart; }),
                   [&] {
                     // The confirmation is the active form other than the main window that has a
                     // "Yes" component.
                     confirm = dynamic_cast<TForm*>(Screen->ActiveCustomForm());
                     return confirm != nullptr && confirm != form && confirm->FindComponent("Yes") != nullptr;
                   },
                   Pause(500),
                   ClickStep([&] { return dynamic_cast<TControl*>(confirm->FindComponent("Yes")); }),
                   [&] {
                     // Waits until the run dialog is active and reports it has finished.
                     dialog = dynamic_cast<TBatchRenameDialog*>(Screen->ActiveCustomForm());
                     return dialog != nullptr && dialog->Done();
                   },
                   Pause(500),
                   [&] {
                     saved = SaveScreenShot("renamedialog-xvfb.png");
                     TListItems* items = dialog->ListView->Items();
                     for (int32_t i = 0; i < items->Count(); ++i) {
                       TStrings* s = items->Item(i)->SubItems();
                       // Sub-items 0 and 1 together give the full old path that keys expected. The
                       // new name and status follow, separated by '|'.
                       rows.push_back(s->Strings(0) + s->Strings(1) + "|" + s->Strings(2) + "|" + s->Strings(3));
                     }
                     // Cancel closes the dialog. The last step then waits for the main window to
                     // be back with its list emptied.
                     ClickOn(dialog->BntCancel);
                     return true;
                   },
                   [&] { return Screen->ActiveCustomForm() == form && tab->FileCount() == 0; },
               });
  TRoadDriver driver(std::move(steps), kRoadTimeoutMs);
  driver.Run();
  // The message includes the template text, to show how much of the typing arrived before a hang.
  EXPECT_FALSE(driver.TimedOut()) << driver.Hang()
                                  << (tab != nullptr ? ", template \"" + tab->NameEdit->Text() + "\"" : String());
  // The form is deleted only after the driver has stopped using it.
  delete form;

  EXPECT_TRUE(saved);
  // The screenshot must pass pngcheck.
  if (saved) ExpectPngcheckPasses(gWorld->OutDir + "/renamedialog-xvfb.png");
  ASSERT_EQ(rows.size(), expected.size());
  for (const std::string& row : rows) {
    // Splits a row at its two '|' into old path, new name and status.
    const size_t a = row.find('|'), b = row.find('|', a + 1);
    const std::string old = row.substr(0, a), name = row.substr(a + 1, b - a - 1);
    ASSERT_TRUE(expected.count(old)) << old;
    // IsDatedName checks the prefix and extension. The count in the name is not pinned to an
    // order.
    EXPECT_TRUE(IsDatedName(name, expected[old], NameExtension(old))) << name;
    EXPECT_EQ(row.substr(b + 1), "Renamed");
  }
  // The run renamed files without changing any contents.
  EXPECT_EQ(Digests(Dir), digests);
}

// Find "a", replace with "b": a.jpg would take the name b.jpg keeps, and the
// preview says so before any run.
TEST_F(RenameRoad, PreviewMarksANameTheRunWouldRefuse) {
  // Each file holds its own name, so a swap of contents would change the digests.
  for (const char* name : {"a.jpg", "b.jpg"}) std::ofstream(Dir + "/" + name) << name;
  // Removing sub leaves exactly the two files for the shell list's count of 2.
  std::filesystem::remove(Dir + "/sub");
  const auto digests = Digests(Dir);
  TBatchConvert* form = ShowMainWindow();
  ASSERT_NE(form, nullptr);
  TBatchRenameTab* tab = nullptr;
  TBatchRenameDialog* preview = nullptr;
  std::vector<std::string> rows;
  std::string label;
  bool saved = false;
  std::vector<TRoadDriver::TStep> steps = BrowseOnRenamePage(form, tab, Dir, 2);
  steps.insert(steps.end(), {
                                ClickStep([&] { return tab->InputTree().BntAddAll; }),
                                [&] { return tab->FileCount() == 2; },
                                ClickStep([&] { return tab->ChkReplace; }),
                                [&] { return tab->SF[0]->Showing(); },
                                Settled(),
                                ClickStep([&] { return tab->SF[0]; }),
                                [&] { return GetFocus() == tab->SF[0]->Handle() && TypeKeys("a"); },
                                ClickStep([&] { return tab->RW[0]; }),
                                [&] { return GetFocus() == tab->RW[0]->Handle() && TypeKeys("b"); },
                                [&] { return tab->SF[0]->Text() == "a" && tab->RW[0]->Text() == "b"; },
                                Settled(),
                                ClickStep([&] { return tab->BntPreview; }),
                                [&] {
                                  // Waits for the preview dialog with a row for each of the two
                                  // files.
                                  preview = dynamic_cast<TBatchRenameDialog*>(Screen->ActiveCustomForm());
                                  return preview != nullptr && preview->ListView->Items()->Count() == 2;
                                },
                                Pause(500),
                                [&] {
                                  saved = SaveScreenShot("renamepreview-xvfb.png");
                                  // The label sums up the files and how many have a conflict.
                                  label = preview->LabelFiles->Caption();
                                  TListItems* items = preview->ListView->Items();
                                  for (int32_t i = 0; i < items->Count(); ++i) {
                                    TStrings* s = items->Item(i)->SubItems();
                                    rows.push_back(s->Strings(1) + "|" + s->Strings(2) + "|" + s->Strings(3));
                                  }
                                  ClickOn(preview->BntCancel);
                                  return true;
                                },
                                [&] { return Screen->ActiveCustomForm() == form; },
                            });
  TRoadDriver driver(std::move(steps), kRoadTimeoutMs);
  driver.Run();
  EXPECT_FALSE(driver.TimedOut()) << driver.Hang();
  delete form;

  EXPECT_TRUE(saved);
  if (saved) ExpectPngcheckPasses(gWorld->OutDir + "/renamepreview-xvfb.png");
  // b.jpg maps to itself and has an empty status. a.jpg is marked because b.jpg keeps that name.
  EXPECT_EQ(rows, (std::vector<std::string>{"a.jpg|b.jpg|Conflict: another file has this name", "b.jpg|b.jpg|"}));
  EXPECT_EQ(label, "2 files, 1 with a conflict");
  // A preview leaves the folder's contents unchanged.
  EXPECT_EQ(Digests(Dir), digests);
}

}  // namespace
