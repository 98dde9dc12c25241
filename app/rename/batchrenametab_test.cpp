/*
 * Tests of TBatchRenameTab on a skin-kit form. Each test builds an 853 x 491 tab, writes files
 * into its own folder under HOME, adds them through the tab's input list, and checks the tree
 * text, the counts, which controls show, the settings round trip and the files on disk. A real run
 * is driven by a TDialogScript: it answers Confirm with Yes, waits in the Batch rename dialog
 * until Done while moving the fake clock on, then presses the dialog's button. A preview opens a
 * dialog titled with the Preview button's hint and leaves the files and the list as they were.
 */
#include "app/rename/batchrenametab.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/input/inputtree.h"
#include "app/input/smallpreview.h"
#include "app/rename/renamedialog.h"
#include "app/settings/commonclass.h"
#include "app/settings/fileobject.h"
#include "app/settings/guarded_testing.h"
#include "imaging/io/codecs/psd/fileformats.h"
#include "imaging/io/core/ieformats.h"
#include "platform/rtl/files.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/stdctrls_testing.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/engine/data/storedskin.h"

namespace {

// The texts of the node's children (the top level for nil), a folder with
// its children in brackets.
String TreeText(TTreeView* Tree, TTreeNode* Node = nullptr) {
  String out;
  // Starts at the node's first child, or at the tree's first top-level node when Node is null, and
  // then walks only siblings; each folder's depth comes from the recursive call.
  TTreeNode* n = Node != nullptr ? Node->GetFirstChild() : Tree->Items()->GetFirstNode();
  for (; n != nullptr; n = n->GetNextSibling()) {
    if (!out.empty()) out += ", ";
    out += n->Text();
    auto* rec = static_cast<TMyFileObject*>(n->Data());
    // Only nodes whose record has IsFolder get brackets, so an empty folder shows as "link[]",
    // while a file or a node without a record shows its text alone.
    if (rec != nullptr && rec->IsFolder) out += "[" + TreeText(Tree, n) + "]";
  }
  return out;
}

// Fixture: a fresh folder per test, the tab on the kit's form, and the helpers Write, Add and Tree
// that the tests below use.
class RenameTab : public TSkinKitTest {
 public:
  void SetUp() override {
    TSkinKitTest::SetUp();
    IEInitImageIO();
    GraphicExInitialize();
    // The process id plus a counter that rises with every test keeps each test's folder apart from
    // the others, even across test processes.
    Dir = String(std::getenv("HOME")) + "/rename-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter);
    ForceDirectories(Dir);
    Form->SetBounds(0, 0, 853, 491);
    // The form is both owner and parent, so Form.reset() in TearDown also destroys the tab.
    Tab = new TBatchRenameTab(Form.get(), Form.get());
    // The qualified call reaches the base class's two-argument SetMainForm, not the tab's override
    // that takes a TBatchConvert.
    Tab->TInputTabBase::SetMainForm(Form.get(), nullptr);
  }
  void TearDown() override {
    // The form and its tab go first, before the graphic library is finalized and the folder is
    // removed.
    Form.reset();
    GraphicExFinalize();
    std::error_code ec;
    // Uses the error_code overload, so a folder that cannot be removed does not throw from
    // TearDown.
    std::filesystem::remove_all(Dir, ec);
    TSkinKitTest::TearDown();
  }
  String Write(const String& Relative, const String& Content = String()) {
    const String path = Dir + "/" + Relative;
    ForceDirectories(ExtractFilePath(path));
    // With no content given, the file holds its own relative path, so every file's bytes differ.
    std::ofstream(path, std::ios::binary) << (Content.empty() ? Relative : Content);
    return path;
  }
  void Add(std::vector<String> Paths) {
    // The selection is cleared before the add, and the file-count timer handler is then run by
    // hand so that counts and counter controls are current without waiting for the timer.
    Tab->InputTree().TreeView->ClearSelection();
    Tab->AddPathsToInputList(std::move(Paths), 0);
    Tab->DisplayFileNumberTimerTimer(Tab);
  }
  String Tree() { return TreeText(Tab->InputTree().TreeView); }
  // Yes to the confirmation, then the run's window: waits for the end of the
  // walk and closes it.
  void ScriptRealRun(TDialogScript& Script) {
    // Looks up the message form's "Yes" button by component name and clicks it.
    Script.ExpectModalForm("Confirm").Do([](TScriptTarget t, const std::function<void(const String&)>&) {
      dynamic_cast<TbsSkinButton*>(t.Form->FindComponent("Yes"))->ButtonClick();
    });
    Script.ExpectModalForm("Batch rename").Do([this](TScriptTarget t, const std::function<void(const String&)>&) {
      auto* d = dynamic_cast<TBatchRenameDialog*>(t.Form);
      // At most 50 steps of 50 ms, which is 2.5 s of fake clock, before the dialog is closed
      // whether or not it reports Done.
      for (int i = 0; i < 50 && !d->Done(); ++i) {
        H().AdvanceClock(50);
        Pump();
      }
      d->BntCancelClick(d);
    });
  }

  TGuardedRecorder Guards;
  TBatchRenameTab* Tab = nullptr;
  String Dir;
  static inline int Counter = 0;
};

// Defaults: 26 known extensions, with camera RAW types among them in either case, template mode
// on, the template "Image#####" starting at 1, and the find-and-replace edits hidden.
TEST_F(RenameTab, BuiltWithTheRenameSwitches) {
  EXPECT_EQ(Tab->Width(), 853);
  EXPECT_EQ(Tab->Height(), 491);
  EXPECT_EQ(Tab->PP2->Height(), 183);
  EXPECT_EQ(Tab->KnownExtensions().size(), 26u);
  EXPECT_TRUE(Tab->IsKnownExtension("/x/a.NEF"));
  EXPECT_TRUE(Tab->IsKnownExtension("/x/a.x3f"));
  EXPECT_FALSE(Tab->IsKnownExtension("/x/a.txt"));
  EXPECT_FALSE(Tab->Switches().FolderEditing);
  EXPECT_FALSE(Tab->Switches().DropIntoFolder);
  EXPECT_TRUE(Tab->ChkFileTemplate->Checked());
  EXPECT_EQ(Tab->NameEdit->Text(), "Image#####");
  EXPECT_EQ(Tab->StartFromNO->Value(), 1);
  EXPECT_TRUE(Tab->StartFromNO->Visible());
  // ContinueSN stays hidden while the list is empty; CounterControlsFollowTheTemplate shows it
  // appearing once a folder is added.
  EXPECT_FALSE(Tab->ContinueSN->Visible());
  EXPECT_FALSE(Tab->SF[0]->Visible());
  EXPECT_EQ(Tab->CaseList->ItemIndex(), 0);
  // The tree view and the mode checkbox are placed from PP3's height: the tree is 77 px shorter,
  // and the checkbox sits 25 px above PP3's bottom edge.
  EXPECT_EQ(Tab->InputTree().TreeView->Height(), Tab->PP3->Height() - 77);
  EXPECT_EQ(Tab->ChkFileTemplate->Top(), Tab->PP3->Height() - 25);
}

TEST_F(RenameTab, SkinColours) {
  // Skin 10 gives black help text on light grey edits; skin 1 gives grey 89,89,89 text on white
  // edits.
  for (int32_t skin : {1, 10}) {
    Tab->ApplySkinColours(skin);
    const TColor text = skin == 10 ? clBlack : TColor(RGB(89, 89, 89));
    const TColor edit = skin == 10 ? TColor(RGB(240, 240, 240)) : clWhite;
    EXPECT_EQ(Tab->Label4->Font()->Color(), text) << skin;
    EXPECT_EQ(Tab->Label5->Font()->Color(), text) << skin;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Tab->SF[i]->Color(), edit) << skin;
      EXPECT_EQ(Tab->RW[i]->Color(), edit) << skin;
    }
  }
}

// The .txt file is left out of the scan. The expected text puts the subfolder before the files and
// the files in name order, and the folder count includes both shots and sub.
TEST_F(RenameTab, FolderScanTakesCameraRawFiles) {
  Write("shots/b.NEF");
  Write("shots/a.jpg");
  Write("shots/notes.txt");
  Write("shots/sub/c.cr2");
  Add({Dir + "/shots"});
  EXPECT_EQ(Tree(), "shots[sub[c.cr2], a.jpg, b.NEF]");
  EXPECT_EQ(Tab->FileCount(), 3);
  EXPECT_EQ(Tab->FolderCount(), 2);
}

// A file stands in the list once, however it is added: dropped with its
// folder, added again under its folder, reached through a link to its
// folder, or its folder added after it. The counts are the files on disk.
TEST_F(RenameTab, AFileAlreadyListedIsNotAddedAgain) {
  // This switch must be on for the duplicate checks below to hold.
  EXPECT_TRUE(Tab->Switches().OneEntryPerFile);
  const String moveme = Write("dd/moveme.jpg");
  Write("dd/other.jpg");
  const String single = Write("single.jpg");
  // A directory link to dd, so dd's files can be reached by a second path.
  std::filesystem::create_directory_symlink(Dir + "/dd", Dir + "/link");
  // Folder dd and dd/moveme.jpg dragged together onto the list.
  ShowForm();
  Tab->RegisterDropTarget();
  const TPoint at = Tab->InputTree().TreeView->ClientToScreen(TPoint{40, 40});
  // The drop point is client point 40,40 of the tree, turned into screen coordinates for the drop.
  ASSERT_TRUE(H().DropFiles({moveme, Dir + "/dd"}, at.X, at.Y));
  H().AdvanceClock(100);
  Pump();
  Tab->RevokeDropTarget();
  // The file and its folder dropped together give one folder node holding both files.
  EXPECT_EQ(Tree(), "dd[moveme.jpg, other.jpg]");
  EXPECT_EQ(Tab->FileCount(), 2);
  // The same path, a path through the link and a path with ".." all lead to files already listed,
  // so none of them is added.
  Add({moveme, Dir + "/link/other.jpg", Dir + "/dd/../dd/moveme.jpg"});
  EXPECT_EQ(Tree(), "dd[moveme.jpg, other.jpg]");
  EXPECT_EQ(Tab->FileCount(), 2);
  Add({single});
  // The linked folder gets a node, but it stays empty because its files are already listed; the
  // count stays at the three files on disk.
  Add({Dir + "/link"});
  EXPECT_EQ(Tree(), "dd[moveme.jpg, other.jpg], single.jpg, link[]");
  EXPECT_EQ(Tab->FileCount(), 3);
  EXPECT_EQ(Tab->InputTree().LabelFileNumber->Caption(), "3 files");

  // The rename: each file once, every one renamed.
  Tab->NameEdit->SetText("N#");
  TDialogScript script;
  std::vector<String> rows;
  script.ExpectModalForm("Confirm").Do([](TScriptTarget t, const std::function<void(const String&)>&) {
    dynamic_cast<TbsSkinButton*>(t.Form->FindComponent("Yes"))->ButtonClick();
  });
  script.ExpectModalForm("Batch rename").Do([&](TScriptTarget t, const std::function<void(const String&)>&) {
    auto* d = dynamic_cast<TBatchRenameDialog*>(t.Form);
    for (int i = 0; i < 50 && !d->Done(); ++i) {
      H().AdvanceClock(50);
      Pump();
    }
    // All three files went through once, with one list row each.
    EXPECT_EQ(d->LabelFiles->Caption(), "Finished: 3 of 3 files renamed");
    EXPECT_EQ(d->ListView->Items()->Count(), 3);
    d->BntCancelClick(d);
  });
  // Passing BntStart as the sender makes this a real run; BntPreview would make it a preview.
  Tab->BntStartClick(Tab->BntStart);
  script.Verify();
  EXPECT_TRUE(FileExists(Dir + "/dd/N1.jpg"));
  EXPECT_TRUE(FileExists(Dir + "/dd/N2.jpg"));
  EXPECT_TRUE(FileExists(Dir + "/N1.jpg"));
  EXPECT_FALSE(FileExists(moveme));
}

// The file dropped before its folder keeps its place; the folder's scan
// passes it over.
TEST_F(RenameTab, AFolderAddedAfterItsFileListsTheOthers) {
  const String moveme = Write("dd/moveme.jpg");
  Write("dd/other.jpg");
  Add({moveme});
  Add({Dir + "/dd"});
  // The file dropped first stays at the top level, and the folder's node lists only the file not
  // yet in the list.
  EXPECT_EQ(Tree(), "moveme.jpg, dd[other.jpg]");
  EXPECT_EQ(Tab->FileCount(), 2);
}

TEST_F(RenameTab, ModeSwitchShowsTheFindAndReplaceControls) {
  ShowForm();
  // Checking ChkReplace unchecks the template box, hides the template controls and shows the three
  // find/replace pairs.
  Tab->ChkReplace->SetChecked(true);
  EXPECT_FALSE(Tab->ChkFileTemplate->Checked());
  EXPECT_FALSE(Tab->NameEdit->Visible());
  EXPECT_FALSE(Tab->StartFromNO->Visible());
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Tab->SF[i]->Visible());
    EXPECT_TRUE(Tab->RW[i]->Visible());
    EXPECT_FALSE(Tab->RS[i]->Visible()) << "no find text yet";
  }
  // A pair's clear button shows, and its TX label turns bold, only while the pair's find edit has
  // text.
  Tab->SF[1]->SetText("IMG");
  EXPECT_TRUE(Tab->RS[1]->Visible());
  EXPECT_TRUE(Tab->TX[1]->Font()->Style().Contains(TFontStyle::fsBold));
  Tab->RW[1]->SetText("Pic");
  // RSClick empties both edits of the pair, hides its clear button and clears the bold again.
  Tab->RSClick(1);
  EXPECT_EQ(Tab->SF[1]->Text(), "");
  EXPECT_EQ(Tab->RW[1]->Text(), "");
  EXPECT_FALSE(Tab->RS[1]->Visible());
  EXPECT_FALSE(Tab->TX[1]->Font()->Style().Contains(TFontStyle::fsBold));
  Tab->ChkFileTemplate->SetChecked(true);
  EXPECT_TRUE(Tab->NameEdit->Visible());
  EXPECT_FALSE(Tab->SF[0]->Visible());
}

TEST_F(RenameTab, CounterControlsFollowTheTemplate) {
  Write("f/a.jpg");
  Add({Dir + "/f"});
  // After a folder is added, "Image#####" counts, so ContinueSN shows.
  EXPECT_TRUE(Tab->ContinueSN->Visible());
  // "*_tn" has no '#', so both counter controls hide and BntRename moves into StartFromNO's place.
  Tab->NameEdit->SetText("*_tn");
  EXPECT_FALSE(Tab->StartFromNO->Visible());
  EXPECT_FALSE(Tab->ContinueSN->Visible());
  EXPECT_EQ(Tab->BntRename->Left(), Tab->StartFromNO->Left());
  Tab->NameEdit->SetText("$P_##");
  EXPECT_TRUE(Tab->StartFromNO->Visible());
  EXPECT_TRUE(Tab->ContinueSN->Visible());
  // With '#' back in the template, BntRename sits 2 px to the right of the spin edit.
  EXPECT_EQ(Tab->BntRename->Left(), Tab->StartFromNO->Left() + Tab->StartFromNO->Width() + 2);
}

TEST_F(RenameTab, SettingsBothWays) {
  TPictovalSettings s(nullptr);
  s.RenameFormatString2 = u"$Y-$M-$D_#####";
  s.ContinueSN = true;
  s.CaseNo2 = 2;
  s.MainPreviewEnabled = false;
  Tab->LoadControls(s);
  EXPECT_EQ(Tab->NameEdit->Text(), "$Y-$M-$D_#####");
  // The preview box writes the shared key of the live settings.
  Tab->SmallPreview().ChkPreview->SetChecked(true);
  EXPECT_TRUE(s.MainPreviewEnabled);
  Tab->SmallPreview().ChkPreview->SetChecked(false);
  EXPECT_TRUE(Tab->ContinueSN->Checked());
  EXPECT_EQ(Tab->CaseList->ItemIndex(), 2);
  EXPECT_FALSE(Tab->SmallPreview().ChkPreview->Checked());
  // CaseNo2 7 lies outside the case list, so the index loaded before, 2, is kept.
  s.CaseNo2 = 7;  // outside the list: the index stays
  Tab->LoadControls(s);
  EXPECT_EQ(Tab->CaseList->ItemIndex(), 2);
  Tab->NameEdit->SetText("P#");
  Tab->ContinueSN->SetChecked(false);
  Tab->CaseList->SetItemIndex(1);
  // StoreControls writes the template, ContinueSN and the case index back into the same keys.
  Tab->StoreControls(s);
  EXPECT_EQ(s.RenameFormatString2, u"P#");
  EXPECT_FALSE(s.ContinueSN);
  EXPECT_EQ(s.CaseNo2, 1);
}

TEST_F(RenameTab, StartRenamesAndEmptiesTheList) {
  const String a = Write("a.jpg"), b = Write("b.png");
  Add({a, b});
  Tab->NameEdit->SetText("N#");
  // With the counter starting at 5 the files become N5 and N6, and case item 2 gives upper-case
  // extensions.
  Tab->StartFromNO->SetValue(5);
  Tab->CaseList->SetItemIndex(2);
  TDialogScript script;
  ScriptRealRun(script);
  Tab->BntStartClick(Tab->BntStart);
  EXPECT_TRUE(FileExists(Dir + "/N5.JPG"));
  EXPECT_TRUE(FileExists(Dir + "/N6.PNG"));
  // After a real run the renamed files are taken out of the list.
  EXPECT_EQ(Tree(), "");
  EXPECT_EQ(Tab->FileCount(), 0);
}

// While the run's window is still up, the list shows the renamed files by
// their new names, as the folder does; also the one moved aside for another's
// name and renamed in its own turn.
TEST_F(RenameTab, DuringTheRunTheListShowsTheNamesOnDisk) {
  // N1.jpg is itself an input, so a.jpg taking the name N1 moves it aside, and it is renamed N2 in
  // its own turn.
  const String a = Write("a.jpg", "A"), n1 = Write("N1.jpg", "B");
  Add({a, n1});
  Tab->NameEdit->SetText("N#");
  String whileUp;
  TDialogScript script;
  script.ExpectModalForm("Confirm").Do([](TScriptTarget t, const std::function<void(const String&)>&) {
    dynamic_cast<TbsSkinButton*>(t.Form->FindComponent("Yes"))->ButtonClick();
  });
  script.ExpectModalForm("Batch rename").Do([&](TScriptTarget t, const std::function<void(const String&)>&) {
    auto* d = dynamic_cast<TBatchRenameDialog*>(t.Form);
    for (int i = 0; i < 50 && !d->Done(); ++i) {
      H().AdvanceClock(50);
      Pump();
    }
    // The tree is read while the dialog is still open, before the close empties it.
    whileUp = Tree();
    d->BntCancelClick(d);
  });
  Tab->BntStartClick(Tab->BntStart);
  script.Verify();
  EXPECT_EQ(whileUp, "N1.jpg, N2.jpg");
  EXPECT_TRUE(FileExists(Dir + "/N1.jpg"));
  EXPECT_TRUE(FileExists(Dir + "/N2.jpg"));
  EXPECT_EQ(Tree(), "");
}

// The files the run did not rename stay in the list for another try; a
// folder whose files were all renamed leaves with them.
TEST_F(RenameTab, FilesNotRenamedStayInTheList) {
  const String a = Write("a.jpg"), b = Write("b.jpg");
  Write("f/x.jpg");
  Write("f/y.jpg");
  // N2.jpg in the top folder is not an input, so b.jpg cannot take that name and stays in the
  // list. a.jpg and both of f's files are renamed, so f leaves the list with them.
  Write("N2.jpg", "not an input");
  Add({a, b, Dir + "/f"});
  ASSERT_EQ(Tab->FileCount(), 4);
  Tab->NameEdit->SetText("N#");
  TDialogScript script;
  ScriptRealRun(script);
  Tab->BntStartClick(Tab->BntStart);
  script.Verify();
  EXPECT_TRUE(FileExists(Dir + "/f/N2.jpg"));
  EXPECT_EQ(Tree(), "b.jpg");
  EXPECT_EQ(Tab->FileCount(), 1);
}

// Typed at a user's pace, the start of an example stays as typed; Ctrl+A
// selects the whole template.
TEST_F(RenameTab, TemplateBoxKeepsWhatIsTyped) {
  Form->Show();
  Pump();
  Tab->NameEdit->SetText(String());
  Tab->NameEdit->Edit()->SetFocus();
  const String typed = "$Y-$M-$D_##";
  for (char c : typed) {
    // One second of fake clock passes between keys, so each key is taken as typed at a user's
    // pace.
    H().AdvanceClock(1000);
    H().TypeText(String(1, c));
    Pump();
  }
  EXPECT_EQ(Tab->NameEdit->Text(), typed);
  // With the caret at 3, Ctrl+A must still select from 0 to the end without changing the text.
  Tab->NameEdit->Edit()->SetSelStart(3);
  H().AdvanceClock(1000);
  Press('A', hkCtrl);
  EXPECT_EQ(Tab->NameEdit->Edit()->SelStart(), 0);
  EXPECT_EQ(Tab->NameEdit->Edit()->SelLength(), int32_t(typed.size()));
  EXPECT_EQ(Tab->NameEdit->Text(), typed);
}

TEST_F(RenameTab, PreviewKeepsTheListAndTheFiles) {
  const String a = Write("img_001.jpg");
  Add({a});
  Tab->ChkReplace->SetChecked(true);
  // "IMG" matches "img" with ChkSearchCase left unchecked, and the empty replacement removes it,
  // giving "_001.jpg" in the new-name column (sub item 2).
  Tab->SF[0]->SetText("IMG");
  std::vector<String> rows;
  TDialogScript script;
  script.ExpectModalForm(Tab->BntPreview->Hint()).Do([&](TScriptTarget t, const std::function<void(const String&)>&) {
    auto* d = dynamic_cast<TBatchRenameDialog*>(t.Form);
    rows.push_back(d->ListView->Items()->Item(0)->SubItems()->Strings(2));
    d->BntCancelClick(d);
  });
  // The preview's dialog is titled with BntPreview's hint, and the file and its list entry stay as
  // they were.
  Tab->BntStartClick(Tab->BntPreview);
  EXPECT_EQ(rows, std::vector<String>{"_001.jpg"});
  EXPECT_TRUE(FileExists(a));
  EXPECT_EQ(Tree(), "img_001.jpg");
}

TEST_F(RenameTab, EmptyFindTextIsRefused) {
  Add({Write("a.jpg")});
  // Replace mode with every find edit empty: Start shows string 11 of the collection in an
  // Information box, and the list keeps its file.
  Tab->ChkReplace->SetChecked(true);
  String text;
  TDialogScript script;
  script.ExpectModalForm("Information").Do([&](TScriptTarget t, const std::function<void(const String&)>&) {
    text = dynamic_cast<TbsMessageForm*>(t.Form)->MessageLabel()->Caption();
    dynamic_cast<TbsSkinButton*>(t.Form->FindComponent("OK"))->ButtonClick();
  });
  Tab->BntStartClick(Tab->BntStart);
  EXPECT_EQ(text, Tab->MyStringCollection->S(11));
  EXPECT_EQ(Tree(), "a.jpg");
}

TEST_F(RenameTab, PictureOfBothModes) {
  auto skin = std::make_unique<TbsSkinData>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  // Loads skin 9 from the build folder and saves a picture of the tab in each mode with three
  // files listed.
  container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
  ASSERT_TRUE(skin->LoadCompressedStoredSkin(&container));
  Tab->SetSkinData(skin.get());
  Write("pics/IMG_0032.JPG");
  Write("pics/IMG_0033.JPG");
  Write("pics/dsc_0201.nef");
  Add({Dir + "/pics"});
  Form->Show();
  Pump();
  SaveSheet(Form.get(), "renametab-template-skin9");
  Tab->ChkReplace->SetChecked(true);
  Tab->SF[0]->SetText("IMG_");
  Tab->RW[0]->SetText("Holiday ");
  Pump();
  SaveSheet(Form.get(), "renametab-replace-skin9");
  // The skin object is freed at the end of this test, while the form lives on until TearDown, so
  // the tab is given nullptr first.
  Tab->SetSkinData(nullptr);
}

}  // namespace
