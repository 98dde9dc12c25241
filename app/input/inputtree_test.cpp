#include "app/input/inputtabbase.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "app/convert/batchconverttab.h"
#include "app/convert/converttab_testing.h"
#include "app/main/mainwindow_testing.h"
#include "app/rename/renamedialog.h"
#include "app/rename/batchrenametab.h"
#include "app/settings/picturedate.h"
#include "platform/gui/backend.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/files.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/menus.h"
#include "shell/imagelists.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinprogressdialog.h"

namespace {

using converttest::ConvertTabTest;
using converttest::FindNode;
using converttest::TreeText;

using InputList = ConvertTabTest;

// A script step that keeps the text of the message box.
auto MessageText(String& Out) {
  return [&Out](TScriptTarget t, const auto&) {
    if (auto* f = dynamic_cast<TbsMessageForm*>(t.Form)) Out = f->MessageLabel()->Caption();
  };
}

// Folders first in natural order, then the accepted files; unknown types
// and links that lead back up are left out of the descent; hidden entries
// with a known extension are listed.
TEST_F(InputList, AddingAFolderScansItOnceWithFoldersFirst) {
  const String root = MakeDir("photos");
  MakeDir("photos/sub10");
  MakeDir("photos/sub9");
  Write("photos/sub9/IMG2.jpg");
  Write("photos/sub9/IMG10.JPG");
  Write("photos/b.png");
  Write("photos/a.tif");
  Write("photos/notes.txt");
  Write("photos/.hidden.gif");
  Write("photos/c.jpe");  // not among the 14 until a file type is chosen
  ASSERT_EQ(::symlink(root.c_str(), (root + "/sub9/back").c_str()), 0);

  Add({root});

  EXPECT_EQ(Tree(), "photos[sub9[back[], IMG2.jpg, IMG10.JPG], sub10[], .hidden.gif, a.tif, b.png]");
  EXPECT_EQ(Tab->FolderCount(), 4);
  EXPECT_EQ(Tab->FileCount(), 5);
  Tab->DisplayFileNumberTimerTimer(nullptr);
  EXPECT_TRUE(Tab->InputTree().TreeView->ShowRoot());
  EXPECT_TRUE(Tab->InputTree().TreeView->ShowLines());
  EXPECT_EQ(Tab->InputTree().LabelFileNumber->Caption(), "5 files");

  Tab->BntClearClick(nullptr);
  EXPECT_EQ(Tab->FileCount(), 0);
  EXPECT_EQ(Tab->FolderCount(), 0);
  EXPECT_FALSE(Tab->InputTree().TreeView->ShowRoot());
  EXPECT_FALSE(Tab->InputTree().TreeView->ShowLines());
}

// Cancel in the progress window stops a scan at the next entry: what was
// placed stays, the rest of the folder is left out, and no sort follows.
TEST_F(InputList, CancelStopsTheScan) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) Write(String("big/") + name);
  Tab->InputTree().SortList->SetItemIndex(5);
  const TTVExpandedEvent added = Tab->InputTree().TreeView->OnAddition;
  Tab->InputTree().TreeView->OnAddition = [&](TObject* S, TTreeNode* N) {
    added(S, N);
    if (N->Text() == "b.jpg") Tab->ProgressDialog->Window()->Close();
  };
  Add({Dir + "/big", Write("after.jpg")});
  EXPECT_EQ(Tree(), "big[a.jpg, b.jpg]");
  EXPECT_EQ(Tab->FileCount(), 2);
  EXPECT_EQ(Tab->FolderCount(), 1);
}

// The bar moves from one added path to the next, so it would stand still
// while one large folder is walked: the progress window shows no bar then,
// and its label counts the files found as the walk goes on, and ends with
// all of them. Files alone keep the bar.
TEST_F(InputList, TheProgressWindowCountsTheFilesOfALargeFolder) {
  for (int32_t i = 0; i < 1200; ++i) Write("big/p" + std::to_string(i) + ".jpg");
  TbsSkinProgressDialog* progress = Tab->ProgressDialog;
  std::vector<String> labels;
  const TNotifyEvent shown = progress->OnShow;
  progress->OnShow = [&](TObject* S) {
    shown(S);
    for (int32_t i = 0; i < progress->Window()->ControlCount(); ++i)
      if (auto* l = dynamic_cast<TbsSkinStdLabel*>(progress->Window()->Controls(i)))
        l->WindowProc = [l, inherited = l->WindowProc, &labels](TMessage& M) {
          inherited(M);
          if (M.Msg == CM_TEXTCHANGED) labels.push_back(l->Caption());
        };
  };
  bool shot = false;
  std::vector<bool> bar;  // shown as the first node of each addition came
  const TTVExpandedEvent added = Tab->InputTree().TreeView->OnAddition;
  Tab->InputTree().TreeView->OnAddition = [&](TObject* S, TTreeNode* N) {
    added(S, N);
    if (N->Text() != "big" && N->Text() != "p0.jpg" && N->Text() != "one.jpg") return;
    if (N->Text() != "p0.jpg") return bar.push_back(progress->Gauge()->Visible());
    std::unique_ptr<TBitmap> pixels = WindowPixels(progress->Window()->Handle(), true);
    shot = pixels != nullptr && SavePng(*pixels, (ArtifactDir() / "input-progress-counting.png").string());
  };
  Add({Dir + "/big"});
  EXPECT_EQ(labels,
            (std::vector<String>{"Adding to the input list... 500 files", "Adding to the input list... 1000 files",
                                 "Adding to the input list... 1200 files"}));
  EXPECT_TRUE(shot);
  EXPECT_EQ(Tab->FileCount(), 1200);
  Add({Write("one.jpg"), Write("two.jpg")});
  EXPECT_EQ(bar, (std::vector<bool>{false, true}));
}

// Files given by name are taken whatever their type; missing paths are
// skipped; the root "/" is a folder item named "/".
TEST_F(InputList, ExplicitFilesAreNotCheckedAndMissingPathsAreSkipped) {
  Add({Write("readme.txt"), Dir + "/gone.jpg", Write("x.jpg")});
  EXPECT_EQ(Tree(), "readme.txt, x.jpg");
  EXPECT_EQ(Tab->FileCount(), 2);
}

// One table for the duplicate question: each row adds a file whose name is
// already at the level and answers the question.
TEST_F(InputList, DuplicateQuestionAnswers) {
  struct TCase {
    const char* Name;
    std::vector<const char*> Presses;  // one per question asked
    const char* Tree;
    int32_t Files;
  };
  const TCase cases[] = {
      {"Yes replaces the item, No keeps it", {"Yes", "No"}, "b.jpg, new/a.jpg, new/c.jpg", 3},
      {"No keeps the old items and drops the new", {"No", "No"}, "a.jpg, b.jpg, new/c.jpg", 3},
      {"Cancel adds and removes nothing", {"No", "Cancel"}, "a.jpg, b.jpg", 2},
      {"Yes to all replaces the rest unasked", {"&YesToAll"}, "new/a.jpg, new/b.jpg, new/c.jpg", 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Tab->BntClearClick(nullptr);
    Add({Write("old/a.jpg"), Write("old/b.jpg")});
    TDialogScript script;
    for (const char* press : c.Presses) script.ExpectModalForm("Confirm").PressCaption(press);
    Add({Write("new/a.jpg"), Write("new/b.jpg"), Write("new/c.jpg")});
    script.Verify();
    // The tree shows names; the records tell old from new.
    String shown;
    for (TTreeNode* n = Tab->InputTree().TreeView->Items()->GetFirstNode(); n != nullptr; n = n->GetNextSibling()) {
      const String path = TInputTabBase::Record(n)->Path;
      if (!shown.empty()) shown += ", ";
      shown += path.find("/new/") != String::npos ? "new/" + n->Text() : n->Text();
    }
    EXPECT_EQ(shown, c.Tree);
    EXPECT_EQ(Tab->FileCount(), c.Files);
  }
}

// A folder item of the same name counts as a duplicate too.
TEST_F(InputList, AFolderItemOfTheSameNameIsADuplicate) {
  Add({MakeDir("one/pics")});
  TDialogScript script;
  String text;
  script.ExpectModalForm("Confirm").Do(MessageText(text)).PressCaption("Yes");
  Add({Write("two/pics")});
  EXPECT_NE(text.find("\"pics\" is already in the input list"), String::npos) << text;
  EXPECT_EQ(Tree(), "pics");
  EXPECT_EQ(Tab->FolderCount(), 0);
  EXPECT_EQ(Tab->FileCount(), 1);
}

// A name that is not UTF-8 is a duplicate by the name the list shows, and
// the question shows it so.
TEST_F(InputList, ANameThatIsNotUtf8IsADuplicateAsShown) {
  Add({Write("one/\xE9t\xE9.jpg")});
  TDialogScript script;
  String text;
  script.ExpectModalForm("Confirm").Do(MessageText(text)).PressCaption("No");
  Add({Write("two/\xE9t\xE9.jpg")});
  script.Verify();
  EXPECT_NE(text.find("\"\xC3\xA9t\xC3\xA9.jpg\" is already in the input list"), String::npos) << text;
  EXPECT_EQ(Tree(), "\xC3\xA9t\xC3\xA9.jpg");
  EXPECT_EQ(Tab->FileCount(), 1);
}

TEST_F(InputList, ChoosingJpegLimitsLaterScans) {
  Write("mix/a.jpe");
  Write("mix/b.png");
  Write("mix/c.JPEG");
  Add({Dir + "/mix"});
  EXPECT_EQ(Tree(), "mix[b.png, c.JPEG]");
  Tab->BntClearClick(nullptr);

  Tab->Browser().FiletypeList->SetItemIndex(5);  // "JPEG (*.jpg;*.jpeg;*.jpe)"
  EXPECT_EQ(Tab->KnownExtensions(), (std::vector<String>{".jpg", ".jpeg", ".jpe"}));
  EXPECT_EQ(Tab->Browser().ShellList->GetFilter(), "*.jpg;*.jpeg;*.jpe");
  Add({Dir + "/mix"});
  EXPECT_EQ(Tree(), "mix[a.jpe, c.JPEG]");
}

TEST_F(InputList, RenamingAFolderItem) {
  Tab->CreateFolder1Click(nullptr);
  Tab->InputTree().TreeView->Items()->GetFirstNode()->EndEdit(true);
  Tab->InputTree().TreeView->ClearSelection();
  Tab->CreateFolder1Click(nullptr);
  Tab->InputTree().TreeView->Items()->GetFirstNode()->GetNextSibling()->EndEdit(true);
  Tab->InputTree().TreeView->ClearSelection();
  Add({Write("photo.jpg")});
  EXPECT_EQ(Tree(), "New Folder[], New Folder(1)[], photo.jpg");
  EXPECT_EQ(Tab->InputTree().UniqueNewFolderName(nullptr), "New Folder(2)");
  EXPECT_EQ(Tab->InputTree().UniqueNewFolderName(Tab->InputTree().TreeView->Items()->GetFirstNode()), "New Folder");

  struct TCase {
    const char* Text;
    const char* Result;  // the name afterwards
    bool Refused;
  };
  const TCase cases[] = {
      {"  Holiday  ", "Holiday", false},  {"", "Holiday", true},
      {"a/b", "Holiday", true},           {"a\\b", "Holiday", true},
      {"new folder(1)", "Holiday", true}, {"Holiday.jpg", "Holiday", true},
      {"PHOTO.JPG", "Holiday", true},     {"Trip", "Trip", false},
  };
  TTreeNode* node = Tab->InputTree().TreeView->Items()->GetFirstNode();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TDialogScript script;
    String text;
    if (c.Refused) script.ExpectModalForm("Information").Do(MessageText(text)).PressCaption("OK");
    String s = c.Text;
    Tab->InputTree().TreeViewEdited(Tab->InputTree().TreeView, node, s);
    script.Verify();
    EXPECT_EQ(text.empty(), !c.Refused);
    EXPECT_EQ(s, c.Refused ? node->Text() : String(c.Result));
    if (!c.Refused) node->SetText(s);
    EXPECT_EQ(TInputTabBase::Record(node)->Name, c.Result);
  }
  // Only folder items can be edited.
  bool allow = true;
  Tab->InputTree().TreeViewEditing(Tab->InputTree().TreeView, FindNode(Tab->InputTree().TreeView, "photo.jpg"), allow);
  EXPECT_FALSE(allow);
  Tab->InputTree().TreeViewEditing(Tab->InputTree().TreeView, node, allow);
  EXPECT_TRUE(allow);
}

// Additions go under the selected folder, beside a selected file.
TEST_F(InputList, AdditionsGoUnderTheSelectedFolder) {
  Tab->CreateFolder1Click(nullptr);
  TTreeNode* folder = Tab->InputTree().TreeView->Items()->GetFirstNode();
  folder->EndEdit(true);
  Tab->InputTree().TreeView->Select(folder);
  Tab->AddPathsToInputList({Write("in.jpg")}, 0);
  Tab->InputTree().TreeView->Select(folder->GetFirstChild());
  Tab->AddPathsToInputList({Write("beside.jpg")}, 0);
  EXPECT_EQ(Tree(), "New Folder[in.jpg, beside.jpg]");
}

// A click on a folder item and then on the tree's empty area clears the
// selection, yet the tree keeps its caret on the folder. Every way that
// clears the selection before an addition then still adds at the top level,
// on either tab: the folder is not an output folder the user chose.
TEST_F(InputList, AfterTheSelectionIsClearedAdditionsGoToTheTopLevel) {
  Form->SetBounds(0, 0, 860, 500);
  auto* rename = new TBatchRenameTab(Form.get(), Form.get());
  rename->TInputTabBase::SetMainForm(Form.get(), nullptr);
  const String folder = MakeDir("f");
  Write("f/a.jpg");
  const String picture = Write("src/b.jpg");
  ShowForm();
  enum class TWay { Add, AddAll, ListMenu, DropBesideTheText, NewFolder };
  struct TCase {
    const char* Name;
    bool Rename;
    TWay Way;
    const char* Tree;
  };
  const TCase cases[] = {
      {"Add", false, TWay::Add, "f[a.jpg], b.jpg"},
      {"Add all", false, TWay::AddAll, "f[a.jpg], b.jpg"},
      {"Add to the input list", false, TWay::ListMenu, "f[a.jpg], b.jpg"},
      {"a drop beside the folder's text", false, TWay::DropBesideTheText, "f[a.jpg], b.jpg"},
      {"the new-folder command of the empty area's menu", false, TWay::NewFolder, "f[a.jpg], New Folder[]"},
      {"Add on the rename tab", true, TWay::Add, "f[a.jpg], b.jpg"},
      {"Add all on the rename tab", true, TWay::AddAll, "f[a.jpg], b.jpg"},
      {"Add to the input list on the rename tab", true, TWay::ListMenu, "f[a.jpg], b.jpg"},
      {"a drop beside the folder's text on the rename tab", true, TWay::DropBesideTheText, "f[a.jpg], b.jpg"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TInputTabBase* tab = c.Rename ? static_cast<TInputTabBase*>(rename) : Tab;
    Tab->SetVisible(!c.Rename);
    rename->SetVisible(c.Rename);
    tab->RegisterDropTarget();
    tab->BntClearClick(nullptr);
    tab->AddPathsToInputList({folder}, 0);
    tab->Browser().ShellList->SetPath(Dir + "/src");
    Pump();
    TTreeView* tree = tab->InputTree().TreeView;
    const TRect text = FindNode(tree, "f")->DisplayRect(true);
    const int32_t y = (text.Top + text.Bottom) / 2;
    ClickAt(tree, text.Left + 2, y);
    ASSERT_EQ(tree->SelectionCount(), 1);
    ClickAt(tree, 40, tree->ClientHeight() - 10);
    ASSERT_EQ(tree->SelectionCount(), 0);
    ASSERT_EQ(tree->Selected(), FindNode(tree, "f")) << "the caret stays";
    TZavShellList* list = tab->Browser().ShellList;
    list->Items()->Item(0)->SetSelected(true);
    switch (c.Way) {
      case TWay::Add: ClickAt(tab->InputTree().BntAdd, 10, 10); break;
      case TWay::AddAll: ClickAt(tab->InputTree().BntAddAll, 10, 10); break;
      case TWay::ListMenu: tab->Browser().AddtoInputList1->Click(); break;
      case TWay::DropBesideTheText: {
        const TPoint at = tree->ClientToScreen(TPoint{text.Right + 30, y});
        EXPECT_TRUE(H().DropFiles({picture}, at.X, at.Y));
        Clock().Advance(100);
        Pump();
        break;
      }
      case TWay::NewFolder:
        H().QueueIdleAction([&] { H().PressKey(VK_ESCAPE); });
        ClickAt(tree, 40, tree->ClientHeight() - 10, TRawButton::Right);
        Tab->CreateFolder1->Click();
        FindNode(tree, "New Folder")->EndEdit(true);
        break;
    }
    EXPECT_EQ(TreeText(tree), c.Tree);
    tab->RevokeDropTarget();
  }
}

TEST_F(InputList, RemoveDeletesTheSelectionAndItsRecords) {
  Add({Write("a.jpg"), Write("b.jpg"), Write("d/c.jpg")});
  EXPECT_EQ(Tree(), "a.jpg, b.jpg, c.jpg");
  Write("f/x.jpg");
  Write("f/y.jpg");
  Add({Dir + "/f"});
  Tab->InputTree().TreeView->Select(std::vector<TTreeNode*>{FindNode(Tab->InputTree().TreeView, "a.jpg"),
                                                            FindNode(Tab->InputTree().TreeView, "f"),
                                                            FindNode(Tab->InputTree().TreeView, "x.jpg")});
  Tab->InputTree().BntRemoveClick(nullptr);
  EXPECT_EQ(Tree(), "b.jpg, c.jpg");
  EXPECT_EQ(Tab->FileCount(), 2);
  EXPECT_EQ(Tab->FolderCount(), 0);
  EXPECT_TRUE(Tab->InputTree().InputChanged());
}

// Drops through the window system: folders before files whatever the
// order, and a drop over a folder item's text lands inside it (beside the
// text it goes to the top level), also where another program's drag
// enters and drops at one position without moving between.
TEST_F(InputList, DroppedPathsFoldersFirstAndIntoAFolderItem) {
  const String folder = MakeDir("dropped");
  Write("dropped/in.png");
  ShowForm();
  Tab->RegisterDropTarget();
  TTreeView* tree = Tab->InputTree().TreeView;
  auto dropAt = [&](const std::vector<String>& Paths, TPoint Client) {
    const TPoint s = tree->ClientToScreen(Client);
    const int32_t before = tree->Items()->Count();
    EXPECT_TRUE(H().DropFiles(Paths, s.X, s.Y));
    EXPECT_EQ(tree->Items()->Count(), before) << "added by the timer, not at once";
    Clock().Advance(100);
    Pump();
  };
  dropAt({Write("one.jpg"), folder, Write("two.bmp")}, TPoint{40, 150});
  EXPECT_EQ(Tree(), "dropped[in.png], one.jpg, two.bmp");

  const TRect text = converttest::FindNode(tree, "dropped")->DisplayRect(true);
  const int32_t y = (text.Top + text.Bottom) / 2;
  dropAt({Write("three.gif")}, TPoint{text.Right + 30, y});
  EXPECT_EQ(Tree(), "dropped[in.png], one.jpg, two.bmp, three.gif");
  dropAt({Write("four.tga")}, TPoint{text.Left + 2, y});
  EXPECT_EQ(Tree(), "dropped[in.png, four.tga], one.jpg, two.bmp, three.gif");

  tree->ClearSelection();
  const TPoint over = tree->ClientToScreen(TPoint{text.Left + 2, y});
  EXPECT_EQ(WinInputDragFiles({Write("five.png")}, over, MK_LBUTTON, DROPEFFECT_COPY), DROPEFFECT_COPY);
  EXPECT_EQ(WinInputDropDraggedFiles(0), DROPEFFECT_COPY);
  Clock().Advance(100);
  Pump();
  EXPECT_EQ(Tree(), "dropped[in.png, four.tga, five.png], one.jpg, two.bmp, three.gif");
  Tab->RevokeDropTarget();
  EXPECT_FALSE(H().DropFiles({Write("six.jpg")}, 0, 0));
}

// A drop is answered by what the list takes: folders and picture files of
// known types that exist. A drop that brings none of these is refused, and a
// message says why, as the add button's does when nothing is selected; one
// that brings some adds them and then says how many items it left out and
// why the first was. Both tabs answer alike.
TEST_F(InputList, ADropIsAnsweredByWhatTheListTakes) {
  Form->SetBounds(0, 0, 860, 500);
  auto* rename = new TBatchRenameTab(Form.get(), Form.get());
  rename->TInputTabBase::SetMainForm(Form.get(), nullptr);
  ShowForm();
  struct TCase {
    const char* Name;
    std::vector<String> Paths;
    String Tree;
    String Message;  // empty: taken without a word
  };
  const TCase cases[] = {
      {"a text file", {Write("notes.txt")}, "", "notes.txt\" is neither a folder nor a picture"},
      {"a name that does not exist", {Dir + "/gone.jpg"}, "", "gone.jpg\" does not exist"},
      {"nothing that exists, the first named", {Write("a.txt"), Dir + "/gone.png"}, "", "a.txt\" is neither"},
      {"a picture among them",
       {Dir + "/gone.jpg", Write("b.txt"), Write("c.jpg")},
       "c.jpg",
       "Not added to the input list: 2 of the dropped items. The first, \"" + Dir + "/gone.jpg\", does not exist."},
      {"a newline and non-ASCII in names",
       {Write("two\nlines.jpg"), Write("d\xc3\xa9j\xc3\xa0.png")},
       "two\nlines.jpg, d\xc3\xa9j\xc3\xa0.png",
       ""},
      {"an empty folder", {MakeDir("empty")}, "empty[]", ""},
  };
  for (TInputTabBase* tab : {static_cast<TInputTabBase*>(Tab), static_cast<TInputTabBase*>(rename)}) {
    SCOPED_TRACE(tab == Tab ? "convert tab" : "rename tab");
    Tab->SetVisible(tab == Tab);
    rename->SetVisible(tab == rename);
    tab->RegisterDropTarget();
    Pump();
    const TPoint at = tab->InputTree().TreeView->ClientToScreen(TPoint{40, 150});
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Name);
      TDialogScript script;
      String text;
      if (!c.Message.empty()) script.ExpectModalForm("Information").Do(MessageText(text)).PressCaption("OK");
      EXPECT_EQ(H().DropFiles(c.Paths, at.X, at.Y), !c.Tree.empty());
      Clock().Advance(100);
      Pump();
      script.Verify();
      EXPECT_EQ(TreeText(tab->InputTree().TreeView), c.Tree);
      EXPECT_NE(text.find(c.Message), String::npos) << text;
      tab->BntClearClick(nullptr);
    }
    tab->RevokeDropTarget();
  }
}

// A right press on an item selects it alone and opens the tree's menu.
TEST_F(InputList, RightPressSelectsAndOpensTheMenu) {
  Add({Write("a.jpg"), Write("b.jpg")});
  ShowForm();
  TTreeNode* b = FindNode(Tab->InputTree().TreeView, "b.jpg");
  Tab->InputTree().TreeView->Select(FindNode(Tab->InputTree().TreeView, "a.jpg"));
  int32_t popups = 0;
  Tab->InputTree().TreeViewMenu->OnPopup = [&](TObject* S) {
    ++popups;
    Tab->InputTree().TreeViewMenuPopup(S);
  };
  const TRect r = b->DisplayRect(true);
  H().QueueIdleAction([&] { H().PressKey(VK_ESCAPE); });
  Tab->InputTree().TreeViewMouseDown(Tab->InputTree().TreeView, TMouseButton::mbRight, TShiftState{ssRight}, r.Left + 2,
                                     r.Top + 2);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(Tab->InputTree().TreeView->Selected(), b);
  EXPECT_EQ(Tab->InputTree().TreeView->SelectionCount(), 1);
  EXPECT_TRUE(Tab->InputTree().Remmove1->Enabled());
  EXPECT_TRUE(Tab->InputTree().Remove1->Enabled());
  // A plain left press on nothing clears the selection.
  Tab->InputTree().TreeViewMouseDown(Tab->InputTree().TreeView, TMouseButton::mbLeft, TShiftState{ssLeft}, 5, 150);
  EXPECT_EQ(Tab->InputTree().TreeView->SelectionCount(), 0);
}

// ---- Sorting -------------------------------------------------------------------------

class InputSort : public ConvertTabTest {
 public:
  void SetUp() override {
    ConvertTabTest::SetUp();
    MakeDir("f/s2");
    MakeDir("f/s1");
    Write("f/s1/x.jpg");
    Folder = FindOrAdd();
  }
  TTreeNode* FindOrAdd() {
    Add({Dir + "/f"});
    TTreeNode* f = FindNode(Tab->InputTree().TreeView, "f");
    // The files go in by hand in the order b, a, c (a scan would sort them).
    Tab->InputTree().TreeView->Select(f);
    Tab->AddPathsToInputList({Write("b.jpg", "bbbb"), Write("a.png", "a"), Write("c.gif", "cc")}, 0);
    return f;
  }
  void SortBy(int32_t Key) { Tab->InputTree().SortList->SetItemIndex(Key); }
  TTreeNode* Folder = nullptr;
};

TEST_F(InputSort, FilesSortWithinTheirLevelAfterTheFolders) {
  struct TCase {
    int32_t Key;
    const char* Tree;
  };
  const TCase cases[] = {
      {1, "s1[x.jpg], s2[], a.png, b.jpg, c.gif"}, {5, "s1[x.jpg], s2[], c.gif, b.jpg, a.png"},
      {2, "s1[x.jpg], s2[], a.png, c.gif, b.jpg"}, {6, "s1[x.jpg], s2[], b.jpg, c.gif, a.png"},
      {4, "s1[x.jpg], s2[], c.gif, b.jpg, a.png"}, {8, "s1[x.jpg], s2[], a.png, b.jpg, c.gif"},
  };
  EXPECT_EQ(TreeText(Tab->InputTree().TreeView, Folder), "s1[x.jpg], s2[], b.jpg, a.png, c.gif");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    SortBy(c.Key);
    EXPECT_EQ(TreeText(Tab->InputTree().TreeView, Folder), c.Tree);
  }
}

// Each node keeps its file's record and icon together, and the record's name
// as its text (read as Windows-1252 where it is not UTF-8, as the list
// shows it when it is added).
TEST_F(InputSort, IconsAndRecordsFollowTheirFiles) {
  Tab->InputTree().TreeView->Select(Folder);
  Tab->AddPathsToInputList({Write("\xE9t\xE9.jpg")}, 0);
  auto iconOf = [&](const char* name) { return FindNode(Tab->InputTree().TreeView, name)->ImageIndex(); };
  const int32_t png = iconOf("a.png"), jpg = iconOf("b.jpg"), gif = iconOf("c.gif");
  SortBy(1);
  EXPECT_EQ(iconOf("a.png"), png);
  EXPECT_EQ(iconOf("b.jpg"), jpg);
  EXPECT_EQ(iconOf("c.gif"), gif);
  EXPECT_EQ(TreeText(Tab->InputTree().TreeView, Folder), "s1[x.jpg], s2[], a.png, b.jpg, c.gif, \xC3\xA9t\xC3\xA9.jpg");
  for (TTreeNode* n = Folder->GetFirstChild(); n != nullptr; n = n->GetNextSibling())
    EXPECT_EQ(n->Text(), DisplayText(TInputTabBase::Record(n)->Name));
  EXPECT_EQ(TInputTabBase::Record(FindNode(Tab->InputTree().TreeView, "b.jpg"))->Size, 4);
}

TEST_F(InputSort, DatesAreReadOnceAndKept) {
  std::vector<String> reads;
  SetPictureDateObserver([&](const String& Path) { reads.push_back(ExtractFileName(Path)); });
  SortBy(3);
  EXPECT_EQ(reads.size(), 4u);  // x.jpg, b.jpg, a.png, c.gif
  reads.clear();
  SortBy(7);
  SortBy(3);
  SetPictureDateObserver(nullptr);
  EXPECT_TRUE(reads.empty());
  // A JPEG without an EXIF date keeps its file date as the picture date.
  const TMyFileObject* b = TInputTabBase::Record(FindNode(Tab->InputTree().TreeView, "b.jpg"));
  EXPECT_GT(b->PictureDate, 0);
  EXPECT_EQ(b->PictureDate, b->FileDate);
}

TEST_F(InputSort, CancelLeavesTheLevelUnsorted) {
  SetPictureDateObserver([&](const String& Path) {
    if (ExtractFileName(Path) == "a.png") Tab->ProgressDialog->Window()->Close();
  });
  SortBy(3);
  SetPictureDateObserver(nullptr);
  EXPECT_EQ(TreeText(Tab->InputTree().TreeView, Folder), "s1[x.jpg], s2[], b.jpg, a.png, c.gif");
  EXPECT_FALSE(Tab->ProgressDialog->Shown());
}

TEST_F(InputSort, NothingRunsWithoutFilesOrWithIndexZero) {
  std::vector<String> reads;
  SetPictureDateObserver([&](const String& Path) { reads.push_back(Path); });
  SortBy(0);
  Tab->BntClearClick(nullptr);
  Add({MakeDir("only/folders")});
  SortBy(3);
  SetPictureDateObserver(nullptr);
  EXPECT_TRUE(reads.empty());
  EXPECT_FALSE(Tab->ProgressDialog->Shown());
}

// Both tabs on the main window: the rename tab's run renames files that the
// convert tab lists too.
class BothTabs : public TMainWindowTest {
 public:
  BothTabs() {
    RegisterBatchConvertTab();
    RegisterBatchRenameTab();
  }
  TBatchRenameTab* OpenRenamePage() {
    const TRect r = Form->Pages->GetTabRect(1);
    const TPoint p = Form->Pages->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    H().Click(p.X, p.Y);
    Pump();
    return dynamic_cast<TBatchRenameTab*>(Form->RenameTab());
  }
  // Start, Yes, and the run to its end.
  void Run(TBatchRenameTab* Tab) {
    TDialogScript script;
    script.ExpectModalForm("Confirm").PressCaption("Yes");
    script.ExpectModalForm("Batch rename").Do([&](TScriptTarget t, const auto&) {
      auto* d = dynamic_cast<TBatchRenameDialog*>(t.Form);
      for (int i = 0; i < 100 && !d->Done(); ++i) H().AdvanceClock(50), Pump();
      EXPECT_TRUE(d->Done());
      d->BntCancel->ButtonClick();
    });
    Tab->BntStart->OnClick(Tab->BntStart);
    script.Verify();
  }
  static void WriteFile(const String& Path, const String& Content) { std::ofstream(Path, std::ios::binary) << Content; }
  static String ReadFile(const String& Path) {
    std::ifstream in(Path, std::ios::binary);
    return String(std::istreambuf_iterator<char>(in), {});
  }
  TempDir Dir{"followrename"};
};

// A file renamed by the rename tab, and one it moved aside to free a name,
// stand in the convert tab's list under their new names, so that the next
// conversion finds them; a file the rename left alone keeps its entry.
TEST_F(BothTabs, TheConvertListFollowsTheRenameTabsRenames) {
  for (const char* name : {"x.jpg", "Pic1.jpg", "kept.jpg"}) WriteFile(Dir / name, name);
  Boot();
  auto* convert = dynamic_cast<TBatchConvertTab*>(Form->ConvertTab());
  ASSERT_NE(convert, nullptr);
  convert->AddPathsToInputList({Dir / "x.jpg", Dir / "Pic1.jpg", Dir / "kept.jpg"}, 0);
  TBatchRenameTab* rename = OpenRenamePage();
  ASSERT_NE(rename, nullptr);
  rename->AddPathsToInputList({Dir / "x.jpg", Dir / "Pic1.jpg"}, 0);
  rename->NameEdit->SetText("Pic#");
  Run(rename);
  ASSERT_TRUE(FileExists(Dir / "Pic2.jpg")) << "Pic1.jpg went aside, then took its own new name";
  EXPECT_EQ(TreeText(convert->InputTree().TreeView), "Pic1.jpg, Pic2.jpg, kept.jpg");
  const std::vector<std::pair<String, String>> expected = {
      {"Pic1.jpg", "x.jpg"}, {"Pic2.jpg", "Pic1.jpg"}, {"kept.jpg", "kept.jpg"}};
  std::vector<std::pair<String, String>> listed;
  for (TTreeNode* n = convert->InputTree().TreeView->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    const TMyFileObject* rec = TInputTabBase::Record(n);
    EXPECT_EQ(rec->Path, Dir / rec->Name);
    listed.emplace_back(rec->Name, ReadFile(rec->Path));
  }
  EXPECT_EQ(listed, expected) << "each entry names the file it named before";
  EXPECT_TRUE(convert->InputTree().InputChanged());
}

}  // namespace
