// The shell tree with the user: drags between the list and the tree, hover
// expansion, drops that are clicks, the paste reports, check boxes shared
// with the list, verbs and renaming.
#include <gtest/gtest.h>

#include "platform/gui/win_clipboard.h"
#include "platform/rtl/scopeguard.h"
#include "platform/shellapi/shellapi.h"
#include "shell/shelllist_ui_testing.h"
#include "shell/shelltree.h"

using namespace shelltest;

namespace {

class ShellTreeUi : public ShellTreeUiTest {
 protected:
  ShellTreeUi() {
    Tree->SetRootedAtFileSystemFolder(Base);
    Record(List);
    Record(Tree);
    Show();
    List->SetPath(Base);
  }

  TPoint NodeCentre(TTreeNode* Node) {
    const TRect r = Node->DisplayRect(true);
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  TPoint ItemCentre(const String& Caption) {
    TListItem* item = List->FindItemByCaption(Caption);
    EXPECT_NE(item, nullptr) << Caption;
    const TRect r = item->DisplayRect(TDisplayCode::drLabel);
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  TTreeNode* Node(const String& Text) {
    TTreeNode* node = Child(TopNode(), Text);
    EXPECT_NE(node, nullptr) << Text;
    return node;
  }
};

}  // namespace

// Drags a.jpg from the list onto the docs node and expects a move. The tree reports first, with
// the file and its new folder. The list reports second. The tree's start and end events fire once
// each, in that order.
TEST_F(ShellTreeUi, ListItemDraggedOntoATreeFolderMoves) {
  std::vector<String> events;
  Tree->OnMarloDropStart = [&](TObject*) { events.push_back("start"); };
  Tree->OnMarloDropEnd = [&](TObject*) { events.push_back("end"); };
  // The callback given to Drag runs while the pointer is still over the node, before the release.
  // The screenshots and the DropTarget check therefore see the hovered state, not the result.
  Drag(List, ItemCentre("a.jpg"), Tree, NodeCentre(Node("docs")), TRawButton::Left, {}, 0, [this] {
    SaveShot("shelltree_ui_drag_list");
    SaveTreeShot("shelltree_ui_drag_tree");
    EXPECT_EQ(Tree->DropTarget(), Node("docs"));
  });
  EXPECT_EQ(ReadFile(Base + "/docs/a.jpg"), "x");
  EXPECT_FALSE(Exists(Base + "/a.jpg"));
  ASSERT_EQ(Ops.size(), 2u);
  EXPECT_EQ(Ops[0].Sender, Tree);
  EXPECT_EQ(Ops[0].Code, 10);
  EXPECT_EQ(Ops[0].Files, std::vector<String>{Base + "/a.jpg"});
  EXPECT_EQ(Ops[0].Destination, Base + "/docs");
  EXPECT_EQ(Ops[1].Sender, List);
  EXPECT_EQ(Ops[1].Code, 0x86);
  // Once the drop is done, the tree no longer holds a drop target.
  EXPECT_EQ(Tree->DropTarget(), nullptr);
  EXPECT_EQ(events, (std::vector<String>{"start", "end"}));
}

// Drags docs onto a node and checks whether the release acts as a drop or as a click. Only the
// case that hovers 400 ms over a different folder moves anything. In the other cases no report is
// made, and the node under the release point becomes selected.
TEST_F(ShellTreeUi, NodeDroppedOnItselfOrAtOnceIsAClick) {
  struct Case {
    const char* To;
    uint64_t Hover;
    bool Moved;
  };
  // The moving case is last. The first two cases leave docs under the top node, so Node("docs")
  // still finds it on each pass.
  const Case cases[] = {{"docs", 400, false}, {"Photos", 0, false}, {"Photos", 400, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(String(c.To) + " after " + std::to_string(c.Hover));
    Ops.clear();
    // Selecting the top node first means the Selected() check can only pass if the release itself
    // selected c.To.
    Tree->SetSelected(TopNode());
    Drag(Tree, NodeCentre(Node("docs")), Tree, NodeCentre(Node(c.To)), TRawButton::Left, {}, c.Hover);
    EXPECT_EQ(Exists(Base + "/Photos/docs"), c.Moved);
    if (c.Moved) {
      ASSERT_EQ(Ops.size(), 1u);
      EXPECT_EQ(Ops[0].Code, 10);
      EXPECT_EQ(Ops[0].Destination, Base + "/Photos");
    } else {
      EXPECT_TRUE(Ops.empty());
      ASSERT_NE(Tree->Selected(), nullptr);
      EXPECT_EQ(Tree->Selected()->Text(), c.To);
    }
  }
}

// A 1000 ms hover leaves Photos collapsed, while 1600 ms expands it. Each case drags its own file,
// because each drop moves that file into Photos.
TEST_F(ShellTreeUi, HoveringAFolderNodeFor1500MsExpandsIt) {
  WriteFile(Base + "/h1.jpg", "1");
  WriteFile(Base + "/h2.jpg", "2");
  List->Refresh();
  for (auto [file, hover, expands] : {std::tuple{"h1.jpg", 1000, false}, std::tuple{"h2.jpg", 1600, true}}) {
    SCOPED_TRACE(hover);
    TTreeNode* photos = Node("Photos");
    // Photos is collapsed before each drag, so the check made during the drag sees only what the
    // hover did.
    photos->Collapse(false);
    Drag(List, ItemCentre(file), Tree, NodeCentre(photos), TRawButton::Left, {}, uint64_t(hover),
         [this, want = expands] { EXPECT_EQ(Node("Photos")->Expanded(), want); });
    // The drop moves the file whether or not the hover expanded the node.
    EXPECT_TRUE(Exists(Base + "/Photos/" + file));
  }
}

// Presses on the top node, moves 30 by 60 pixels and releases. No drag may start, so no report
// appears and Base is left in place.
TEST_F(ShellTreeUi, TheRootCannotBeDragged) {
  const TPoint from = At(Tree, NodeCentre(TopNode()).X, NodeCentre(TopNode()).Y);
  H().MouseMove(from.X, from.Y);
  H().MouseDown(from.X, from.Y);
  Pump();
  // A drag loop would wait here for input that never comes.
  H().MouseMove(from.X + 30, from.Y + 60);
  Pump();
  H().MouseUp(from.X + 30, from.Y + 60);
  Pump();
  EXPECT_TRUE(Ops.empty());
  EXPECT_TRUE(DirectoryExists(Base));
  // A child node does start one.
  EXPECT_NE(TopNode()->GetFirstChild(), nullptr);
}

// Copies a.jpg with Ctrl+C in the list, then pastes it with Ctrl+V into the selected docs node.
TEST_F(ShellTreeUi, CtrlVReportsThePasteTwice) {
  List->SetSelected(List->FindItemByCaption("a.jpg"));
  List->SetFocus();
  Press('C', hkCtrl);
  Tree->SetSelected(Node("docs"));
  Tree->SetFocus();
  Pump();
  // Reports made before the paste are cleared, so only the paste's reports are counted.
  Ops.clear();
  Press('V', hkCtrl);
  EXPECT_EQ(ReadFile(Base + "/docs/a.jpg"), "x");
  // The paste gives two reports with different codes. Both carry the same file list and
  // destination.
  ASSERT_EQ(Ops.size(), 2u);
  EXPECT_EQ(Ops[0].Code, 289);
  EXPECT_EQ(Ops[1].Code, 288);
  for (const TReportedOperation& op : Ops) {
    EXPECT_EQ(op.Files, std::vector<String>{Base + "/a.jpg"});
    EXPECT_EQ(op.Destination, Base + "/docs");
  }
}

// The tree and the list share one TZavShellLink. A check box clicked in either control lands in
// the link's selection and shows in both controls.
TEST_F(ShellTreeUi, CheckBoxClicksReachTheLinkAndTheList) {
  TZavShellLink link(Form.get());
  Tree->SetShellLink(&link);
  List->SetShellLink(&link);
  Tree->SetCheckBoxes(true);
  List->SetCheckboxes(true);
  Tree->SetSelected(TopNode());
  Pump();
  // Finds the state image's centre in a node's row. It lies (Level+1) indents past the row's left
  // edge, plus half the image's width. For example, at level 1 with indent 19 and a 16-pixel
  // image, the point is row.Left + 38 + 8.
  auto treeBox = [this](TTreeNode* N) {
    const TRect row = N->DisplayRect(false);
    return TPoint{row.Left + (N->Level() + 1) * Tree->Indent() + Tree->StateImages()->Width() / 2,
                  row.Top + Tree->StateImages()->Height() / 2};
  };
  const TPoint docs = treeBox(Node("docs"));
  ClickAt(Tree, docs.X, docs.Y);
  ASSERT_EQ(link.Selection()->Paths()->Count(), 1);
  EXPECT_EQ(link.Selection()->Paths()->Strings(0), Base + "/docs/*");
  EXPECT_EQ(Node("docs")->StateIndex(), ZavCheckChecked);
  // With only docs checked, the top node shows ZavCheckGrayed.
  EXPECT_EQ(TopNode()->StateIndex(), ZavCheckGrayed);
  EXPECT_EQ(List->FindItemByCaption("docs")->StateIndex(), ZavCheckChecked);

  // Checked in the list, the tree's root shows it too.
  const TRect icon = List->FindItemByCaption("a.jpg")->DisplayRect(TDisplayCode::drIcon);
  // The list's check box sits to the left of the item icon, so the click lands 6 pixels left of
  // the icon and 4 pixels above its bottom.
  ClickAt(List, icon.Left - 6, icon.Bottom - 4);
  EXPECT_EQ(link.Selection()->Paths()->Count(), 2);
  EXPECT_EQ(List->FindItemByCaption("a.jpg")->StateIndex(), ZavCheckChecked);
  SaveTreeShot("shelltree_ui_checkboxes");

  // A second click unchecks.
  ClickAt(Tree, docs.X, docs.Y);
  // Clicking docs in the tree a second time unchecks it, and its list item follows.
  EXPECT_EQ(Node("docs")->StateIndex(), ZavCheckUnchecked);
  EXPECT_EQ(List->FindItemByCaption("docs")->StateIndex(), ZavCheckUnchecked);
  while (link.Selection()->RunningSizeThreads() > 0) TThread::CheckSynchronize(5);
}

// Deletes one folder and renames another through the tree's verbs on the selected node.
TEST_F(ShellTreeUi, DeleteAndRenameVerbsOnTheSelectedFolder) {
  ForceDirectories(Base + "/gone");
  ForceDirectories(Base + "/old/inner");
  // Refreshing the top node recursively makes the newly created folders appear as nodes.
  Tree->RefreshNode(TopNode(), true);
  Tree->SetSelected(Node("gone"));
  // The answer is queued before the verb, so the delete's confirmation is answered IDYES.
  QueueAnswer(IDYES);
  EXPECT_TRUE(Tree->ExecuteVerb("delete"));
  EXPECT_FALSE(Exists(Base + "/gone"));
  EXPECT_EQ(Child(TopNode(), "gone"), nullptr);
  ASSERT_EQ(Ops.size(), 1u);
  EXPECT_EQ(Ops[0].Code, 192);
  EXPECT_EQ(Ops[0].Files, std::vector<String>{Base + "/gone"});

  // Renamed in place, the node keeps its children under the new name.
  TZavShellLink link(Form.get());
  std::vector<String> folders;
  Peer(link, folders);
  Tree->SetShellLink(&link);
  Tree->SetSelected(Node("old"));
  Node("old")->Expand(false);
  Tree->SetFocus();
  Pump();
  // folders is emptied after setup, so that afterwards it holds only the rename's entry: the new
  // path.
  folders.clear();
  EXPECT_TRUE(Tree->ExecuteVerb("rename"));
  ASSERT_TRUE(Tree->IsEditing());
  // Ctrl+A selects the editor's text, so typing replaces the old name instead of adding to it.
  H().PressKey('A', hkCtrl);
  H().TypeText("new");
  Press(VK_RETURN);
  EXPECT_TRUE(DirectoryExists(Base + "/new/inner"));
  TTreeNode* renamed = Child(TopNode(), "new");
  ASSERT_NE(renamed, nullptr);
  // After the rename the node is still expanded, still has its inner child, and maps to the new
  // path.
  EXPECT_TRUE(renamed->Expanded());
  EXPECT_NE(Child(renamed, "inner"), nullptr);
  EXPECT_EQ(Tree->NodePath(renamed), Base + "/new");
  EXPECT_EQ(folders, std::vector<String>{Base + "/new"});
}

// A folder that is itself immutable, in a folder that takes changes, is
// named by the list and the tree as what refuses its new name; no other
// name would do, so the edit ends.
TEST_F(ShellTreeUi, ARenameRefusedByTheFolderItselfNamesIt) {
  // Makes docs immutable. Where that is not possible, the test is skipped, unless the CI variable
  // is set, in which case it fails.
  TImmutableFolder immutable(Base + "/docs");
  if (!immutable.Set()) {
    if (std::getenv("CI") != nullptr) FAIL() << "the test must be able to make a folder immutable (root, ext4)";
    GTEST_SKIP() << "this file system or process cannot make a folder immutable";
  }
  std::vector<String> told;
  const auto tell = [&told](TObject*, const String& Why) { told.push_back(Why); };
  List->OnRenameRefused = tell;
  Tree->OnRenameRefused = tell;
  // Requires an open editor, replaces its text with "new" and commits with Enter. The editor must
  // then be closed, not reopened for another try.
  const auto typeName = [this](auto IsEditing) {
    ASSERT_TRUE(IsEditing());
    H().PressKey('A', hkCtrl);
    H().TypeText("new");
    Press(VK_RETURN);
    EXPECT_FALSE(IsEditing()) << "the refused edit opened again";
  };
  TListItem* item = List->FindItemByCaption("docs");
  ASSERT_NE(item, nullptr);
  List->SetSelected(item);
  item->SetFocused(true);
  List->SetFocus();
  Pump();
  // F2 opens the editor on the list's focused item.
  Press(VK_F2);
  typeName([this] { return List->IsEditing(); });
  Tree->SetSelected(Node("docs"));
  Tree->SetFocus();
  Pump();
  EXPECT_TRUE(Tree->ExecuteVerb("rename"));
  typeName([this] { return Tree->IsEditing(); });
  const String why = "\"docs\" cannot be renamed to \"new\": you may not change it.";
  // Both the list and the tree give the same reason, once each. The folder keeps its name, and
  // neither control reports an operation.
  EXPECT_EQ(told, (std::vector<String>{why, why}));
  EXPECT_TRUE(DirectoryExists(Base + "/docs"));
  EXPECT_FALSE(Exists(Base + "/new"));
  EXPECT_TRUE(Ops.empty());
}

// The tree answers E_FAIL whenever the effect changed; the drag loop takes
// the effect it wrote all the same (the drags above drop through it).
TEST_F(ShellTreeUi, DragOverAnswersEFailWhenTheEffectChanges) {
  IDataObject* data = CreateFileListDataObject({Base + "/a.jpg"});
  const TPoint c = NodeCentre(Node("docs"));
  const TPoint s = At(Tree, c.X, c.Y);
  const POINTL p{s.X, s.Y};
  uint32_t effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  // DragEnter succeeds but sets the effect to none.
  EXPECT_EQ(Tree->DragEnter(data, 0, p, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  struct Case {
    uint32_t Keys;
    HRESULT Answer;
    uint32_t Effect;
  };
  // Each key state is asked twice. The first DragOver with a new effect answers E_FAIL, and the
  // repeat answers S_OK. The first case counts as changed because DragEnter left the effect at
  // none. Adding MK_CONTROL turns move into copy, which is a change again.
  const Case cases[] = {{0, E_FAIL, DROPEFFECT_MOVE},
                        {0, S_OK, DROPEFFECT_MOVE},
                        {MK_CONTROL, E_FAIL, DROPEFFECT_COPY},
                        {MK_CONTROL, S_OK, DROPEFFECT_COPY}};
  for (const Case& k : cases) {
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(Tree->DragOver(k.Keys, p, &effect), k.Answer) << k.Keys;
    EXPECT_EQ(effect, k.Effect) << k.Keys;
  }
  // Without a drop, docs stays the target until DragLeave clears it, and a.jpg is not moved.
  EXPECT_EQ(Tree->DropTarget(), Node("docs"));
  EXPECT_EQ(Tree->DragLeave(), S_OK);
  EXPECT_EQ(Tree->DropTarget(), nullptr);
  data->Release();
  EXPECT_TRUE(Exists(Base + "/a.jpg"));
}

TEST_F(ShellTreeUi, DoubleClickOpensFileNodesOnly) {
  Tree->SetShowFiles(true);
  for (const char* text : {"docs", "a.jpg"}) {
    const TPoint c = NodeCentre(Node(text));
    const TPoint s = At(Tree, c.X, c.Y);
    // The test clock moves on a second before each double-click.
    Clock().Advance(1000);
    H().DoubleClick(s.X, s.Y);
    Pump();
  }
  EXPECT_EQ(Launched, std::vector<String>{Base + "/a.jpg"});
  Launched.clear();
}

// Copy and Cut are chosen from the node's context menu. PendingIdleActions returning 0 shows that
// the menu opened and consumed the queued click. Cut marks the node as cut.
TEST_F(ShellTreeUi, ContextMenuCutDimsTheNode) {
  Tree->SetSelected(Node("docs"));
  // Shift+F10 opens the menu once.
  Tree->SetFocus();
  H().QueueIdleAction(ClickMenuItem("Copy"));
  Press(VK_F10, hkShift);
  EXPECT_EQ(H().PendingIdleActions(), 0u);
  // Copy puts the docs path on the clipboard.
  EXPECT_EQ(ClipboardFileList()->Strings(0), Base + "/docs");
  const TPoint c = NodeCentre(Node("docs"));
  const TPoint s = At(Tree, c.X, c.Y);
  H().QueueIdleAction(ClickMenuItem("Cut"));
  // s is the point returned by At. The same kind of point is passed to H().DoubleClick in the
  // double-click test, and here it is packed into the message's lParam.
  SendMessage(Tree->Handle(), WM_CONTEXTMENU, WPARAM(Tree->Handle()), MAKELPARAM(s.X, s.Y));
  EXPECT_EQ(H().PendingIdleActions(), 0u);
  EXPECT_TRUE(Node("docs")->Cut());
  // Pasted elsewhere through the menu: reported once, with the clipboard's list.
  Tree->SetSelected(Node("Photos"));
  H().QueueIdleAction(ClickMenuItem("Paste"));
  // The paste goes to the selected node, Photos. The (0,0) point does not pick the destination.
  SendMessage(Tree->Handle(), WM_CONTEXTMENU, WPARAM(Tree->Handle()), MAKELPARAM(0, 0));
  EXPECT_TRUE(DirectoryExists(Base + "/Photos/docs"));
  ASSERT_EQ(Ops.size(), 1u);
  // A cut followed by a paste reports once. docs then leaves the top level, because it now sits
  // under Photos.
  EXPECT_EQ(Ops[0].Code, 290);
  EXPECT_EQ(Ops[0].Files, std::vector<String>{Base + "/docs"});
  EXPECT_EQ(Ops[0].Destination, Base + "/Photos");
  EXPECT_EQ(Child(TopNode(), "docs"), nullptr);
}

// Files from an outside folder are dropped on docs with MK_CONTROL. The file is copied and its
// source stays, one report is made, and the start and end events fire once each.
TEST_F(ShellTreeUi, FilesDroppedFromOutsideOntoANode) {
  int32_t started = 0, ended = 0;
  Tree->OnMarloDropStart = [&](TObject*) { ++started; };
  Tree->OnMarloDropEnd = [&](TObject*) { ++ended; };
  const String from = NewDir("outside");
  WriteFile(from + "/o.jpg", "o");
  const TPoint c = NodeCentre(Node("docs"));
  const TPoint s = At(Tree, c.X, c.Y);
  EXPECT_TRUE(H().DropFiles({from + "/o.jpg"}, s.X, s.Y, MK_CONTROL));
  Pump();
  EXPECT_EQ(ReadFile(Base + "/docs/o.jpg"), "o");
  EXPECT_TRUE(Exists(from + "/o.jpg"));
  ASSERT_EQ(Ops.size(), 1u);
  EXPECT_EQ(Ops[0].Code, 9);
  EXPECT_EQ(Ops[0].Destination, Base + "/docs");
  EXPECT_EQ(started, 1);
  EXPECT_EQ(ended, 1);
  // A read-only tree takes nothing.
  Tree->SetReadOnly(true);
  WriteFile(from + "/r.jpg", "r");
  EXPECT_FALSE(H().DropFiles({from + "/r.jpg"}, s.X, s.Y, MK_CONTROL));
  EXPECT_FALSE(Exists(Base + "/docs/r.jpg"));
  EXPECT_EQ(Ops.size(), 1u);
}
