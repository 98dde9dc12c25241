// The advanced-options window as the convert tab makes it on the real main
// window: from the stored choice, on the stored page, the page stored back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/convert/batchconverttab.h"
#include "app/input/inputtree.h"
#include "app/main/mainwindow_testing.h"
#include "app/options/advancedoptions.h"
#include "app/settings/commonclass.h"
#include "app/settings/settings_testing.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/typinfo.h"
#include "platform/vcl/comctrls_treeview.h"
#include "imaging/io/core/ieformats.h"
#include "platform/vcl/dialog_script_testing.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/engine/form/skinform.h"

namespace {

// Each test stores settings, boots the real main window and looks at the window the convert tab
// made from them; CloseAndFree stores the settings back, which StoredPage then reads.
class AdvancedOptionsOnMainWindow : public TMainWindowTest {
 public:
  // The image I/O, the convert tab and the advanced-options window are registered here, before any
  // test calls Boot, so the tab built during boot can find the window's factory.
  AdvancedOptionsOnMainWindow() {
    IEInitImageIO();
    RegisterBatchConvertTab();
    RegisterAdvancedOptionsWindow();
  }
  // Passing nullptr clears the registration, the same state the test without a registration sets
  // up on purpose.
  ~AdvancedOptionsOnMainWindow() override { RegisterAdvancedOptionsFactory(nullptr); }
  TBatchConvertTab* Tab() const { return dynamic_cast<TBatchConvertTab*>(Form->ConvertTab()); }
  // A fresh settings object with just these two fields set is written to the stored program
  // settings before booting; the ASSERT ends only this helper, so callers still run on after a
  // failed boot.
  void BootWith(bool UseAdvancedOptions, int32_t Page) {
    TProgramSettings program;
    std::unique_ptr<TPictovalSettings> s = NewPictovalSettings();
    s->UseAdvancedOptions = UseAdvancedOptions;
    s->AdvancedPageNo = Page;
    StoreSettingsTexts(program, *s);
    Store(program);
    Boot();
    ASSERT_NE(Tab(), nullptr);
  }
  // Valid only after CloseAndFree has stored the settings back; it loads them as the convert tab
  // does and returns the page it kept.
  int32_t StoredPage() {
    std::unique_ptr<TProgramSettings> stored = StoredSettings();
    return LoadConvertSettings(*stored).Settings->AdvancedPageNo;
  }
};

TEST_F(AdvancedOptionsOnMainWindow, StoredChoiceMakesTheWindowOnItsPageAndClosingStoresThePage) {
  BootWith(true, 4);
  IAdvancedOptionsWindow* window = Tab()->AdvancedOptionsWindow();
  ASSERT_NE(window, nullptr) << "made while the settings loaded";
  EXPECT_EQ(window->Window()->Owner(), Form);
  EXPECT_EQ(window->ActivePageIndex(), 4);
  // Unticking and ticking the box again must not make a second window.
  Tab()->ChkAdvancedOptions->SetChecked(false);
  Tab()->ChkAdvancedOptions->SetChecked(true);
  EXPECT_EQ(Tab()->AdvancedOptionsWindow(), window) << "made once";

  auto* dialog = dynamic_cast<TAdvancedOptionsWindow*>(window->Window());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(&dialog->Options(), Form->Settings()->AdvancedOptions.get()) << "the live options";
  EXPECT_EQ(dialog->bsSkinForm1->SkinData(), Form->bsSkinData1);
  // Cleared first, so the check after closing proves that closing sets the flag.
  Tab()->InputTree().SetInputChanged(false);
  {
    // The script answers the modal form that the click below opens: it moves to page 6, saves a
    // picture and presses Cancel, yet page 6 is still what gets stored.
    TDialogScript script;
    script.ExpectModalForm("Advanced properties")
        .Do([&](TScriptTarget, const auto&) { dialog->Pages->SetActivePageIndex(6); })
        .Do([&](TScriptTarget, const auto&) { TSkinKitTest::SaveSheet(dialog, "advancedoptions-on-main-window"); })
        .PressCaption("Cancel");
    Tab()->BntAdvancedOptions->OnClick(Tab()->BntAdvancedOptions);
  }
  EXPECT_FALSE(dialog->Visible());
  EXPECT_TRUE(Tab()->InputTree().InputChanged()) << "closing flags the input list for the preview";
  CloseAndFree();
  EXPECT_EQ(StoredPage(), 6);
}

// Skin 4 draws the file and reset buttons plain; the read-only file name
// stands on the face colour (skin 10: a lighter grey), never white.
TEST_F(AdvancedOptionsOnMainWindow, SkinsFourAndTenAdjustTheWatermarkControls) {
  // Page 8 holds the watermark controls the cases check.
  BootWith(true, 8);
  auto* dialog = dynamic_cast<TAdvancedOptionsWindow*>(Tab()->AdvancedOptionsWindow()->Window());
  ASSERT_NE(dialog, nullptr);
  struct {
    int32_t Skin;
    bool Plain;
    TColor Edit;
  } cases[] = {{4, true, clBtnFace}, {10, false, TColor(RGB(230, 230, 230))}, {9, false, clBtnFace}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Skin);
    // The skin number is changed before each opening, and the checks run inside the script, while
    // the window is shown.
    Form->ProgramSettings().SkinNewNo = c.Skin;
    TDialogScript script;
    script.ExpectModalForm("Advanced properties")
        .Do([&](TScriptTarget, const auto&) {
          EXPECT_EQ(dialog->BntWaterFN->SkinData() == nullptr, c.Plain);
          EXPECT_EQ(dialog->R[7]->SkinData() == nullptr, c.Plain);
          EXPECT_EQ(dialog->ImageFileName->DefaultColor(), c.Edit);
          EXPECT_TRUE(dialog->ImageFileName->ReadOnly());
          EXPECT_TRUE(dialog->ImageFileName->ShowHint());
          EXPECT_NE(dialog->ImageFileName->Hint().find("button"), String::npos);
        })
        .PressCaption("Cancel");
    Tab()->BntAdvancedOptions->OnClick(Tab()->BntAdvancedOptions);
  }
}

TEST_F(AdvancedOptionsOnMainWindow, NoWindowUntilTheBoxIsTickedAndAnInvalidPageKeepsTheFirst) {
  // Page 12 is out of range, and the box is unticked, so no window exists until it is ticked; the
  // window then opens on page 0, and 0 is what gets stored.
  BootWith(false, 12);
  EXPECT_EQ(Tab()->AdvancedOptionsWindow(), nullptr);
  Tab()->ChkAdvancedOptions->SetChecked(true);
  ASSERT_NE(Tab()->AdvancedOptionsWindow(), nullptr);
  EXPECT_EQ(Tab()->AdvancedOptionsWindow()->ActivePageIndex(), 0);
  CloseAndFree();
  EXPECT_EQ(StoredPage(), 0);
}

TEST_F(AdvancedOptionsOnMainWindow, WithoutARegistrationTheButtonOpensNothing) {
  // With the factory cleared, the button stays visible but the click makes no window and changes
  // nothing stored.
  RegisterAdvancedOptionsFactory(nullptr);
  BootWith(true, 2);
  EXPECT_TRUE(Tab()->BntAdvancedOptions->Visible());
  EXPECT_EQ(Tab()->AdvancedOptionsWindow(), nullptr);
  Tab()->BntAdvancedOptions->OnClick(Tab()->BntAdvancedOptions);
  CloseAndFree();
  EXPECT_EQ(StoredPage(), 2) << "the stored page stays";
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Lists every property of O as text, so comparing two lists compares the whole object.
std::vector<String> Described(TOptionsInfo& O) { return settingstest::Describe(&O, OptionsInfoClass()); }

// The preview runs with the values on screen; the live options come back
// exactly, every property of them: a watermark chosen while the live one was
// empty, and the texts and the gamma a stream leaves out when they are
// empty or 0 (read back into a new object they would take its defaults).
TEST_F(AdvancedOptionsOnMainWindow, PreviewLeavesTheLiveOptionsAsTheyWere) {
  BootWith(true, 8);
  auto* dialog = dynamic_cast<TAdvancedOptionsWindow*>(Tab()->AdvancedOptionsWindow()->Window());
  ASSERT_NE(dialog, nullptr);
  TOptionsInfo& live = *Form->Settings()->AdvancedOptions;
  ASSERT_TRUE(live.ImageFilename.empty());
  {
    TDialogScript script;
    // Before any file is in the input list, the preview answers with an Information message;
    // Verify fails the test if it never came.
    script.ExpectModalForm("Information").PressCaption("OK");
    dialog->BntPreviewClick(nullptr);
    script.Verify();
  }
  // The folder name carries the process id, and ScopeExit removes it on every exit, failed ASSERTs
  // included.
  const fs::path folder = fs::temp_directory_path() / ("advopt-preview-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  auto clean = ScopeExit([&] { fs::remove_all(folder); });
  const String dir = folder.string() + "/";
  std::vector<String> paths;
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
    paths.push_back(dir + name);
    // One byte is enough: the files only need to exist to be added to the input list.
    std::ofstream(paths.back()) << "x";
  }
  Tab()->AddPathsToInputList(paths, 0);
  TTreeView* tree = Tab()->InputTree().TreeView;
  ASSERT_EQ(tree->Items()->Count(), 3);
  // The screen takes the live values before they are emptied, so the screen and the live object
  // differ from here on.
  dialog->LoadOptions(live);
  const std::vector<TPropInfo>& props = OptionsInfoClass().Props();
  int32_t emptied = 0;
  // The loop starts after the properties inherited from the component class, so only the options'
  // own strings are emptied.
  for (size_t i = ComponentClassInfo().Props().size(); i < props.size(); ++i) {
    const TPropInfo& p = props[i];
    if (p.Kind == TPropKind::pkString) p.SetStr(&live, String()), ++emptied;
    if (p.Kind == TPropKind::pkWideString) p.SetWStr(&live, WideString()), ++emptied;
  }
  ASSERT_EQ(emptied, 7);  // the four crop texts, the text, its font, the watermark
  live.gamma = 2.5;       // not the default, inside the range a copy keeps
  const std::vector<String> before = Described(live);
  // A watermark file and a brightness now stand on screen but not in the live object.
  dialog->ImageFileName->SetText(paths[0]);
  dialog->BrightEdit->SetValue(9);
  // Selected is the tree item to select (-1 for none), Stored is the preview memory's index before
  // the click, Index is the value expected after it; for example, no selection with 7 stored gives
  // 1.
  const struct { int32_t Selected, Stored, Index; } cases[] = {{-1, 0, -1}, {-1, 7, 1}, {2, 0, 1}, {0, 5, -1}};
  for (const auto& c : cases) {
    tree->ClearSelection();
    tree->SetSelected(c.Selected >= 0 ? tree->Items()->Item(c.Selected) : nullptr);
    Tab()->PreviewMemory().ItemIndex = c.Stored;
    dialog->BntPreviewClick(nullptr);
    EXPECT_EQ(Tab()->PreviewMemory().ItemIndex, c.Index) << "selected " << c.Selected << ", kept " << c.Stored;
    // Each preview, whatever the selection, must leave every live property as it was before the
    // loop.
    EXPECT_EQ(Described(live), before);
  }
  EXPECT_EQ(dialog->ImageFileName->Text(), paths[0]) << "the screen keeps its values";
}

}  // namespace
