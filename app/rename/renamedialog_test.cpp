/*
 * Tests for the batch rename window, mostly driven through the rename engine. A TDialogScript
 * queues one expectation per modal form the engine opens (Confirm, the preview or run window,
 * Information), and each expectation's action reads or drives that form before the engine's
 * StartClick returns. The RenameRun fixture plugs a skinned message box and progress dialog into
 * the engine's host and records what the host's RemoveRenamed and RefreshList callbacks receive,
 * so tests can see which input nodes a run takes out. RunUntilDone advances the fake clock so the
 * dialog's timer steps the walk. A second fixture draws the dialog in a stored skin and saves
 * pictures.
 */
#include "app/rename/renamedialog.h"

#include <gtest/gtest.h>

#include "app/rename/rename_testing.h"
#include "platform/vcl/dialog_script_testing.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinprogressdialog.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/engine/data/storedskin.h"

namespace {

// A failed load is only a non-fatal expectation, so the skin object is still returned and the
// picture test goes on.
std::unique_ptr<TbsSkinData> LoadSkin9() {
  auto skin = std::make_unique<TbsSkinData>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
  EXPECT_TRUE(skin->LoadCompressedStoredSkin(&container));
  return skin;
}

// Clicks the skinned button of a modal form by its component name.
TDialogExpectation& PressSkinned(TDialogExpectation& E, const String& Name) {
  // The action finds the component by name on the form the script matched. A missing form, or a
  // component that is not a TbsSkinButton, goes through fail instead of dereferencing null. It
  // returns what Do returns, so the call can stand where the expectation is used.
  return E.Do([Name](TScriptTarget t, const std::function<void(const String&)>& fail) {
    auto* b = t.Form != nullptr ? dynamic_cast<TbsSkinButton*>(t.Form->FindComponent(Name)) : nullptr;
    if (b == nullptr) return fail("no skinned button " + Name);
    b->ButtonClick();
  });
}

class RenameRun : public TRenameTest {
 public:
  void SetUp() override {
    TRenameTest::SetUp();
    Messager = std::make_unique<TbsSkinMessage>(nullptr);
    Progress = std::make_unique<TbsSkinProgressDialog>(nullptr);
    // The tag shows whether the progress dialog was cancelled since it was last shown: 0 on show,
    // 1 on cancel.
    Progress->OnShow = [this](TObject*) { Progress->SetTag(0); };
    Progress->OnCancel = [this](TObject*) { Progress->SetTag(1); };
    Engine.Host.Messager = Messager.get();
    Engine.Host.Progress = Progress.get();
    Engine.Host.PreviewCaption = "Rename preview";
    // All texts are read before any node is deleted, and the nodes are then deleted from the last
    // to the first. Cleared counts the calls, so a test can check for one removal per run.
    Engine.Host.RemoveRenamed = [this](const std::vector<TTreeNode*>& Renamed) {
      ++Cleared;
      for (TTreeNode* n : Renamed) Removed.push_back(n->Text());
      for (auto it = Renamed.rbegin(); it != Renamed.rend(); ++it) (*it)->Delete();
    };
    Engine.Host.RefreshList = [this] { ++Refreshed; };
    // Set so a test can see the run's percentage prefix and then the plain title coming back.
    App->SetTitle("Pictoval");
  }
  void TearDown() override {
    // The host is cleared before Progress and Messager are freed, so it holds no pointer to them
    // once they are gone.
    Engine.Host = TRenameHost{};
    Progress.reset();
    Messager.reset();
    TRenameTest::TearDown();
  }
  // Lets the dialog's timer run the walk until it ends or the window closes.
  void RunUntilDone(TCustomForm* F) {
    auto* d = dynamic_cast<TBatchRenameDialog*>(F);
    ASSERT_NE(d, nullptr);
    // At most 50 steps of 50 ms of fake clock, leaving early once the dialog reports Done or
    // Cancelled.
    for (int i = 0; i < 50 && !d->Done() && !d->Cancelled(); ++i) {
      H().AdvanceClock(50);
      Pump();
    }
  }

  std::unique_ptr<TbsSkinMessage> Messager;
  std::unique_ptr<TbsSkinProgressDialog> Progress;
  int Cleared = 0, Refreshed = 0;
  std::vector<String> Removed;  // the input nodes the runs took out
};

TEST_F(RenameRun, PreviewListsAndChangesNothing) {
  for (const char* n : {"a.jpg", "b.png", "c.gif"}) AddFile(nullptr, Dir / n);
  // The one node selected in the tree has its row selected.
  Tree->Select(Tree->Items()->Item(1));
  // Snapshots of the names and modification times prove that the preview touched no file.
  const auto listing = Listing(Dir.Path());
  const auto mtimes = MTimes(Dir.Path());
  std::vector<String> rows, hidden;
  String label, button;
  TDialogScript script;
  // The action runs while the window is modal, so values are copied into locals and checked after
  // StartClick returns. BntCancelClick closes the window and lets StartClick return.
  script.ExpectModalForm("Rename preview").Do([&](TScriptTarget t, const std::function<void(const String&)>&) {
    auto* d = dynamic_cast<TBatchRenameDialog*>(t.Form);
    rows = Rows(d);
    label = d->LabelFiles->Caption();
    button = d->BntCancel->Caption();
    EXPECT_EQ(d->ListView->Selected(), d->ListView->Items()->Item(1));
    EXPECT_EQ(d->ListView->Columns()->Count(), 5);
    EXPECT_FALSE(d->PBar->Visible());
    EXPECT_FALSE(d->LabelTotalRenamed->Visible());
    d->BntCancelClick(d);
  });
  // True gives the preview window; the real runs below pass false and meet a Confirm first.
  Engine.StartClick(true);
  // Rows without status, no question asked, nothing touched.
  EXPECT_EQ(rows,
            (std::vector<String>{"a.jpg -> Image00001.jpg", "b.png -> Image00002.png", "c.gif -> Image00003.gif"}));
  EXPECT_EQ(label, "3 files");
  EXPECT_EQ(button, "Close");
  EXPECT_EQ(Listing(Dir.Path()), listing);
  EXPECT_EQ(MTimes(Dir.Path()), mtimes);
  EXPECT_EQ(Tree->Items()->Count(), 3);
  EXPECT_EQ(Cleared, 0);
  EXPECT_EQ(Engine.RenameDialog(), nullptr);
}

// A preview of one file counts it as one, and Return closes it as its
// Close button does, with the focus in the list; a Return that did nothing
// leaves the window to Escape.
TEST_F(RenameRun, APreviewOfOneFileSaysSoAndReturnClosesIt) {
  // With one input the label uses the singular, "1 file" rather than "1 files".
  AddFile(nullptr, Dir / "a.jpg");
  String label;
  bool focused = false, stayed = false;
  TDialogScript script;
  script.ExpectModalForm("Rename preview").Do([&](TScriptTarget t, const std::function<void(const String&)>&) {
    auto* d = dynamic_cast<TBatchRenameDialog*>(t.Form);
    label = d->LabelFiles->Caption();
    focused = d->ListView->Focused();
    // The second idle action runs after the first one. It presses Escape only if the window
    // outlived the Return, so stayed staying false shows that Return closed it.
    H().QueueIdleAction([&] { H().PressKey(VK_RETURN); });
    H().QueueIdleAction([&] {
      if (Engine.RenameDialog() == nullptr) return;
      stayed = true;
      H().PressKey(VK_ESCAPE);
    });
  });
  Engine.StartClick(true);
  script.Verify();
  EXPECT_EQ(label, "1 file");
  EXPECT_TRUE(focused);
  Pump();  // the second action, left queued, finds no window
  EXPECT_FALSE(stayed);
  EXPECT_EQ(Engine.RenameDialog(), nullptr);
}

// The template "N#" numbers the inputs N1 to N3 in order. The second file is already called
// N2.jpg, so its row is Unchanged and it counts as skipped: 2 renamed, 1 skipped, and the bar at 3
// of 3.
TEST_F(RenameRun, RealRunCountsAndTitle) {
  AddFile(nullptr, Dir / "a.jpg");
  AddFile(nullptr, Dir / "N2.jpg");  // already its new name
  AddFile(nullptr, Dir / "c.jpg");
  Engine.Settings.Template = "N#";
  Engine.Host.ReadSettings = [] {
    TRenameSettings s;
    s.Template = "N#";
    return s;
  };
  String title;
  int renamed = -1, failed = -1, skipped = -1;
  std::vector<String> rows;
  TDialogScript script;
  // The expectations are met in order: Confirm is answered Yes before the run window appears.
  PressSkinned(script.ExpectModalForm("Confirm"), "Yes");
  script.ExpectModalForm("Batch rename").Do([&](TScriptTarget t, const std::function<void(const String&)>&) {
    RunUntilDone(t.Form);
    auto* d = dynamic_cast<TBatchRenameDialog*>(t.Form);
    // The title is read while the window is still open. It reads "100% Batch rename" here, and
    // "Pictoval" again after the close.
    title = App->Title();
    renamed = d->RenamedCount();
    failed = d->FailedCount();
    skipped = d->SkippedCount();
    rows = Rows(d);
    EXPECT_EQ(d->LabelTotalRenamed->Caption(), "2");
    EXPECT_EQ(d->LabelTotalSkipped->Caption(), "1");
    EXPECT_EQ(d->BntCancel->Caption(), d->S03);
    // The line counts the files renamed; the bar the files gone through,
    // the unchanged one too, so it ends at 100 %.
    EXPECT_EQ(d->LabelFiles->Caption(), "Finished: 2 of 3 files renamed, 1 skipped");
    EXPECT_EQ(d->PBar->Value(), 3);
    EXPECT_EQ(d->PBar->MaxValue(), 3);
    // Activating again starts no second run.
    d->FormActivate(d);
    // If a second activation had restarted the timer, 100 ms of clock would have let it add rows;
    // three rows show that it did not.
    H().AdvanceClock(100);
    Pump();
    EXPECT_EQ(Rows(d).size(), 3u);
    d->BntCancelClick(d);
  });
  Engine.StartClick(false);
  EXPECT_EQ(rows,
            (std::vector<String>{"a.jpg -> N1.jpg Renamed", "N2.jpg -> N2.jpg Unchanged", "c.jpg -> N3.jpg Renamed"}));
  EXPECT_EQ(renamed, 2);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(skipped, 1);
  EXPECT_EQ(title, "100% Batch rename");
  EXPECT_EQ(App->Title(), "Pictoval");
  EXPECT_EQ(Cleared, 1);
  EXPECT_EQ(Removed, (std::vector<String>{"N1.jpg", "N3.jpg"}));  // by their new names
  EXPECT_EQ(Refreshed, 1);
  EXPECT_EQ(Engine.RenameDialog(), nullptr);
}

// The bar counts the files gone through, whatever became of them: with one
// file renamed, one refused, one unchanged and one gone from its folder
// before the run, it ends at 4 of 4 (100 %) while the line says 1 renamed.
TEST_F(RenameRun, TheBarEndsAtTheEndWhenFilesFailOrStay) {
  // " three" is found and replaced with nothing. "a three.png" becomes "a.png"; " three.png" would
  // become ".png" and fails; "x.png" has no match and is unchanged. "gone three.png" is listed but
  // not on disk. It counts in the 4 and on the bar, yet has no row and falls in none of the three
  // counts: 1+1+1 of 4.
  AddFile(nullptr, Dir / "a three.png");
  AddFile(nullptr, Dir / " three.png");  // would be the hidden ".png"
  AddFile(nullptr, Dir / "x.png");       // nothing to replace
  Add(nullptr, Dir / "gone three.png");  // listed, no longer there
  Engine.Host.ReadSettings = [] {
    TRenameSettings s;
    s.TemplateMode = false;
    s.Find[0] = " three";
    return s;
  };
  std::vector<String> rows;
  TDialogScript script;
  PressSkinned(script.ExpectModalForm("Confirm"), "Yes");
  script.ExpectModalForm("Batch rename").Do([&](TScriptTarget t, const std::function<void(const String&)>&) {
    RunUntilDone(t.Form);
    auto* d = dynamic_cast<TBatchRenameDialog*>(t.Form);
    rows = Rows(d);
    EXPECT_EQ(d->LabelFiles->Caption(), "Finished: 1 of 4 files renamed, 1 skipped, 1 failed");
    EXPECT_EQ(d->PBar->MaxValue(), 4);
    EXPECT_EQ(d->PBar->Value(), 4);
    EXPECT_EQ(App->Title(), "100% Batch rename");
    d->BntCancelClick(d);
  });
  Engine.StartClick(false);
  EXPECT_EQ(rows, (std::vector<String>{"a three.png -> a.png Renamed",
                                       " three.png -> .png Failed: the new name is not a valid file name",
                                       "x.png -> x.png Unchanged"}));
  // The refused rename left the source in place and created nothing under the refused name.
  EXPECT_TRUE(FileExists(Dir / " three.png"));
  EXPECT_FALSE(FileExists(Dir / ".png"));
  EXPECT_TRUE(FileExists(Dir / "a.png"));
}

TEST_F(RenameRun, AnswerNoRenamesNothing) {
  AddFile(nullptr, Dir / "a.jpg");
  TDialogScript script;
  // On No, no run window is expected: the file stays and RemoveRenamed is never called.
  PressSkinned(script.ExpectModalForm("Confirm"), "No");
  Engine.StartClick(false);
  EXPECT_TRUE(FileExists(Dir / "a.jpg"));
  EXPECT_EQ(Cleared, 0);
}

TEST_F(RenameRun, EscapeStopsBeforeTheNextFile) {
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) AddFile(nullptr, Dir / n);
  // Esc arrives while the second file is renamed.
  Engine.FileExistsProbe = [this](const String& Path) {
    // The probe for the second target presses Escape mid-rename. That file still finishes, and the
    // walk stops before c.jpg.
    if (Path == Dir / "R2.jpg") H().PressKey(VK_ESCAPE);
    return FastFileExists(Path);
  };
  Engine.Host.ReadSettings = [] {
    TRenameSettings s;
    s.Template = "R#";
    return s;
  };
  TDialogScript script;
  PressSkinned(script.ExpectModalForm("Confirm"), "Yes");
  script.ExpectModalForm("Batch rename").Do([&](TScriptTarget t, const std::function<void(const String&)>&) {
    RunUntilDone(t.Form);
  });
  Engine.StartClick(false);
  // The first two files end as R1.jpg and R2.jpg; c.jpg and d.jpg keep their names.
  EXPECT_EQ(
      Listing(Dir.Path()),
      (std::map<String, String>{{"R1.jpg", "a.jpg"}, {"R2.jpg", "b.jpg"}, {"c.jpg", "c.jpg"}, {"d.jpg", "d.jpg"}}));
  // The renamed files leave the input list; those not reached stay.
  EXPECT_EQ(Cleared, 1);
  EXPECT_EQ(Removed, (std::vector<String>{"R1.jpg", "R2.jpg"}));
  EXPECT_EQ(Tree->Items()->Count(), 2);
  EXPECT_EQ(Refreshed, 1);
}

TEST_F(RenameRun, SettingsRefusedBeforeAnyDialog) {
  TRenameSettings noHash;
  noHash.Template = "Image";
  TRenameSettings noFind;
  noFind.TemplateMode = false;
  // Each case clears the tree, adds one file when needed, and expects an Information box carrying
  // the engine's text for the rule broken. Cleared adds up over the cases, so 0 means that none of
  // them reached a run. The lambda captures c by reference, which is valid while this iteration
  // lasts.
  const struct {
    const char* Why;
    bool AddInput;
    TRenameSettings Settings;
    String Text;
  } cases[] = {
      {"empty input", false, TRenameSettings{}, Engine.Texts.S05},
      {"template without # or *", true, noHash, Engine.Texts.S06},
      {"no find text", true, noFind, Engine.Texts.S11},
  };
  for (const auto& c : cases) {
    Tree->Items()->Clear();
    if (c.AddInput) AddFile(nullptr, Dir / "a.jpg");
    Engine.Host.ReadSettings = [&c] { return c.Settings; };
    String shown;
    TDialogScript script;
    script.ExpectModalForm("Information").Do([&](TScriptTarget t, const std::function<void(const String&)>&) {
      shown = dynamic_cast<TbsMessageForm*>(t.Form)->MessageLabel()->Caption();
      dynamic_cast<TbsSkinButton*>(t.Form->FindComponent("OK"))->ButtonClick();
    });
    Engine.StartClick(false);
    EXPECT_EQ(shown, c.Text) << c.Why;
    EXPECT_EQ(Cleared, 0) << c.Why;
  }
}

// Find slots 0 and 2 are set and slot 1 is empty. Only the filled slots are listed, each on its
// own indented line, and the missing replacement for "c" shows as "".
TEST_F(RenameRun, ConfirmationListsThePairs) {
  AddFile(nullptr, Dir / "a.jpg");
  Engine.Host.ReadSettings = [] {
    TRenameSettings s;
    s.TemplateMode = false;
    s.Find[0] = "a";
    s.Replace[0] = "b";
    s.Find[2] = "c";
    return s;
  };
  String text;
  TDialogScript script;
  script.ExpectModalForm("Confirm").Do([&](TScriptTarget t, const std::function<void(const String&)>&) {
    text = dynamic_cast<TbsMessageForm*>(t.Form)->MessageLabel()->Caption();
    dynamic_cast<TbsSkinButton*>(t.Form->FindComponent("No"))->ButtonClick();
  });
  Engine.StartClick(false);
  EXPECT_EQ(text, Engine.Texts.S07 +
                      "\r\r     Find \"a\" and replace it with \"b\"\r     Find \"c\" and replace it with \"\"");
}

// On one monitor whose work area is 560 high, the window gets a client height of 525 at both
// widths. At 1280 wide: client 910, list 894, folder column 215, button at 405. At 800 wide: 760,
// 746, 150, 328. It is centred horizontally on the monitor.
TEST_F(RenameRun, MonitorWidthsAndCentring) {
  struct TCase {
    int32_t MonitorWidth, ClientWidth, ListWidth, FolderWidth, ButtonLeft;
  } cases[] = {{1280, 910, 894, 215, 405}, {800, 760, 746, 150, 328}};
  for (const TCase& c : cases) {
    H().SetMonitors(
        {TMonitorDesc{TRect{0, 0, c.MonitorWidth, 600}, TRect{0, 0, c.MonitorWidth, 560}, "\\\\.\\DISPLAY1"}});
    // FormShow is called directly on an unshown dialog, so the layout can be checked without a
    // modal loop.
    TBatchRenameDialog d(nullptr);
    d.SetMainForm(Form.get());
    d.SetEngine(&Engine);
    d.FormShow(&d);
    EXPECT_EQ(d.ClientWidth(), c.ClientWidth);
    EXPECT_EQ(d.ClientHeight(), 525);
    EXPECT_EQ(d.ListView->Width(), c.ListWidth);
    EXPECT_EQ(d.ListView->Columns()->Items(1)->Width(), c.FolderWidth);
    EXPECT_EQ(d.BntCancel->Left(), c.ButtonLeft);
    EXPECT_EQ(d.Left(), (c.MonitorWidth - d.Width()) / 2);
    EXPECT_EQ(d.ListView->Columns()->Count(), 5);
    EXPECT_TRUE(d.RepaintRows());
  }
}

class RenameDialogPicture : public TSkinKitTest {};

TEST_F(RenameDialogPicture, PreviewAndRunInSkin9) {
  std::unique_ptr<TbsSkinData> skin9 = LoadSkin9();
  // The preview pass sets its own caption and button text here. The gauge maximum of 5 matches the
  // five rows added below.
  for (bool preview : {true, false}) {
    TBatchRenameDialog d(nullptr);
    d.SetSkinData(skin9.get());
    d.SetPreview(preview);
    d.PBar->SetMaxValue(5);
    if (preview) {
      d.SetCaption("Rename preview");
      d.BntCancel->SetCaption("Close");
    }
    d.Show();
    Pump();
    const char* rows[][3] = {{"/home/ann/Pictures/2004/", "IMG_0032.JPG", "Image00001.JPG"},
                             {"/home/ann/Pictures/2004/", "IMG_0033.JPG", "Image00002.JPG"},
                             {"/home/ann/Pictures/2004/", "dsc_0201.png", "Image00003.png"},
                             {"/home/ann/Pictures/2004/", "Image00004.gif", "Image00004.gif"},
                             {"/home/ann/Pictures/2004/", "IMG_0040.JPG", "sub/x5.JPG"}};
    const char* status[] = {"Renamed", "Renamed", "Failed: another file has this name", "Unchanged",
                            "Failed: the new name is not a valid file name"};
    // Rows 2 and 4 (from 0) are kind 2 (failed), row 3 is kind 3 (skipped), and the rest are kind
    // 1 (renamed). The preview shows conflict texts on the failing rows and no status on the
    // others.
    for (int i = 0; i < 5; ++i)
      d.AddResultRow(i == 2 || i == 4 ? 2
                     : i == 3         ? 3
                                      : 1,
                     String(rows[i][0]) + rows[i][1], String(rows[i][0]) + rows[i][2],
                     !preview ? String(status[i])
                     : i == 2 ? String("Conflict: another file has this name")
                     : i == 4 ? String("Conflict: the new name is not a valid file name")
                              : String());
    if (preview) d.LabelFiles->SetCaption("5 files, 2 with a conflict");
    Pump();
    // Each layout is saved as a picture under its own name.
    SaveSheet(&d, preview ? "renamedialog-preview-skin9" : "renamedialog-run-skin9");
    d.Hide();
  }
  App->SetTitle(String());
}

}  // namespace
