#include "app/main/browseforfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/main/mainwindow_testing.h"
#include "platform/gui/win_menus.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/shellapi/shellapi.h"
#include "platform/shellapi/shell_testing.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/dialogs_msgbox.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/vcl_testing.h"
#include "shell/shelltree.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/form/skinform.h"

using namespace shelltest;

namespace {

const char* const kCaption = "Browse for Folder";

using TAction = std::function<void(TScriptTarget, const std::function<void(const String&)>&)>;

class FolderChooser : public TVclTest {
 protected:
  FolderChooser() : Dir(NewDir("chooser")) { InstallPlainMessageBox(); }

  static TMyBrowseForFolder* Chooser(TScriptTarget T) { return dynamic_cast<TMyBrowseForFolder*>(T.Form); }

  static TTreeNode* Child(TTreeNode* Parent, const String& Text) {
    for (TTreeNode* c = Parent->GetFirstChild(); c != nullptr; c = c->GetNextSibling())
      if (c->Text() == Text) return c;
    return nullptr;
  }

  // The node of a folder directly in Path, among the nodes there are.
  static TTreeNode* NodeIn(TMyBrowseForFolder* F, const String& Name, const String& Path) {
    for (TTreeNode* n = F->ShellTree->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
      if (F->ShellTree->NodePath(n) != Path) continue;
      n->Expand(false);
      return Child(n, Name);
    }
    return nullptr;
  }
  TTreeNode* NodeIn(TMyBrowseForFolder* F, const String& Name) const { return NodeIn(F, Name, Dir); }

  // Clicks a node's label with the injected mouse.
  static void ClickNode(TZavShellTree* Tree, TTreeNode* Node, TRawButton Button = TRawButton::Left) {
    Node->MakeVisible();
    const TRect r = Node->DisplayRect(true);
    const TPoint p = Tree->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    Headless().Click(p.X, p.Y, Button);
  }

  // Right-clicks the node below Dir (the tree's menu opens), then clicks the
  // menu's item.
  void MenuOnNode(TDialogExpectation& E, const String& Name, const String& Item, const String& In = String()) {
    E.Do([Name, In, this](TScriptTarget t, const auto& fail) {
       TTreeNode* n = In.empty() ? NodeIn(Chooser(t), Name) : NodeIn(Chooser(t), Name, In);
       if (n == nullptr) return fail("no node " + Name);
       ClickNode(Chooser(t)->ShellTree, n, TRawButton::Right);
     }).Do([Item](TScriptTarget, const auto& fail) {
      HMENU menu = GetTrackedMenu();
      for (int32_t i = 0; menu != nullptr && i < GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        GetMenuString(menu, uint32_t(i), text, sizeof text, MF_BYPOSITION);
        if (StripHotkey(text) != Item) continue;
        TRect r;
        GetMenuItemRect(nullptr, menu, uint32_t(i), &r);
        Headless().MouseMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        Headless().Click((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        return;
      }
      fail("no menu item " + Item);
    });
  }

  // An action of a message box that runs Then at the idle point after the
  // box's own actions (once it has gone).
  static TAction AfterBox(std::function<void()> Then) {
    return [Then](TScriptTarget, const auto&) { Headless().QueueIdleAction(Then); };
  }

  static void PressCancel(TMyBrowseForFolder* F) {
    const TPoint p = F->BntCancel->ClientToScreen(TPoint{10, 10});
    Headless().Click(p.X, p.Y);
  }

  static void PressOK(TMyBrowseForFolder* F) {
    const TPoint p = F->BntOK->ClientToScreen(TPoint{10, 10});
    Headless().Click(p.X, p.Y);
  }

  // Steps run one per idle point, each queued by the one before, so that
  // none runs inside the loop of a box an earlier one opened.
  static void Chain(std::vector<std::function<void()>> Steps, size_t From = 0) {
    if (From >= Steps.size()) return;
    Headless().QueueIdleAction([Steps = std::move(Steps), From]() mutable {
      Steps[From]();
      Chain(std::move(Steps), From + 1);
    });
  }

  void Shot(TCustomForm* Form, const String& Name) {
    const char* dir = std::getenv("PICTOVAL_SHOTS");
    if (dir == nullptr) return;
    UpdateWindow(Form->Handle());
    auto shot = WindowPixels(Form->Handle(), true);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(SavePng(*shot, String(dir) + "/" + Name + ".png"));
  }

  String Dir;
};

TEST_F(FolderChooser, NewFolderTakesTheFirstFreeNumberAndOpensForRenaming) {
  ForceDirectories(Dir + "/New Folder");
  ForceDirectories(Dir + "/New Folder (2)");
  TDialogScript script;
  script.ExpectModalForm(kCaption)
      .PressCaption("Make New Folder")
      .Do([&](TScriptTarget t, const auto&) {
        TMyBrowseForFolder* f = Chooser(t);
        EXPECT_TRUE(DirectoryExists(Dir + "/New Folder (3)"));
        ASSERT_NE(f->ShellTree->Selected(), nullptr);
        EXPECT_EQ(f->ShellTree->Selected()->Text(), "New Folder (3)");
        EXPECT_TRUE(f->ShellTree->IsEditing());
        Shot(f, "folderchooser_new_folder");
      })
      .Key(VK_ESCAPE)  // ends the edit only
      .Do([&](TScriptTarget t, const auto&) {
        EXPECT_FALSE(Chooser(t)->ShellTree->IsEditing());
        EXPECT_EQ(Chooser(t)->ModalResult(), mrNone);
      })
      .PressCaption("Cancel");
  EXPECT_EQ(ChooseFolder("", Dir, false), "");
  EXPECT_FALSE(DirectoryExists(Dir + "/New Folder (4)"));

  // All names taken: nothing is made and the last one opens for renaming.
  for (int32_t n = 3; n <= TMyBrowseForFolder::LastNewFolderNumber; ++n)
    ForceDirectories(Dir + "/New Folder (" + std::to_string(n) + ")");
  script.ExpectModalForm(kCaption)
      .PressCaption("Make New Folder")
      .Do([&](TScriptTarget t, const auto&) {
        TMyBrowseForFolder* f = Chooser(t);
        ASSERT_NE(f->ShellTree->Selected(), nullptr);
        EXPECT_EQ(f->ShellTree->Selected()->Text(), "New Folder (201)");
        EXPECT_TRUE(f->ShellTree->IsEditing());
      })
      .Key(VK_ESCAPE)
      .PressCaption("Cancel");
  EXPECT_EQ(ChooseFolder("", Dir, false), "");
  EXPECT_FALSE(DirectoryExists(Dir + "/New Folder (202)"));
}

TEST_F(FolderChooser, OkTakesOnlyFileSystemFolders) {
  TDialogScript script;
  auto& e = script.ExpectModalForm(kCaption);
  for (const char* name : {"Computer", "Desktop"}) {
    e.Do([name](TScriptTarget t, const auto& fail) {
       TZavShellTree* tree = Chooser(t)->ShellTree;
       TTreeNode* root = tree->Items()->GetFirstNode();
       TTreeNode* n = String(name) == "Desktop" ? root : Child(root, name);
       if (n == nullptr) return fail(String("no node ") + name);
       ClickNode(tree, n);
     })
        .PressCaption("OK")
        .Do([name](TScriptTarget t, const auto&) {
          EXPECT_EQ(Chooser(t)->ModalResult(), mrNone) << name << ": the dialog stays";
          EXPECT_TRUE(t.Form->Visible());
          EXPECT_EQ(Chooser(t)->ResultFolder(), "");
        });
  }
  // The root keeps its "/".
  e.Do([](TScriptTarget t, const auto& fail) {
     TZavShellTree* tree = Chooser(t)->ShellTree;
     TTreeNode* computer = Child(tree->Items()->GetFirstNode(), "Computer");
     computer->Expand(false);
     TTreeNode* root = computer->GetFirstChild();
     if (root == nullptr || tree->NodePath(root) != "/") return fail("no node for /");
     ClickNode(tree, root);
   }).PressCaption("OK");
  EXPECT_EQ(ChooseFolder("", "", false), "/");

  ForceDirectories(Dir + "/deeper/inside");
  ForceDirectories(Dir + "/deeper/beside");
  script.ExpectModalForm(kCaption)
      .Do([](TScriptTarget t, const auto&) {
        EXPECT_EQ(Chooser(t)->TitleTxt->Caption(), "Pick the output folder");
        EXPECT_EQ(Chooser(t)->ClientWidth(), 450);
        EXPECT_EQ(Chooser(t)->ClientHeight(), 420);
        // Centred on the monitor, 12.5 pixels above the middle (halves to even).
        const TRect m = Screen->PrimaryMonitor()->BoundsRect();
        const TCustomForm* f = t.Form;
        EXPECT_EQ(f->Left(), m.Left + Round((m.Width() - f->Width()) / 2.0));
        EXPECT_EQ(f->Top(), m.Top + Round((m.Height() - f->Height() - 25) / 2.0));
      })
      .Do([&](TScriptTarget t, const auto&) {
        // With the focus on a button the chosen folder keeps the highlight.
        TMyBrowseForFolder* f = Chooser(t);
        f->BntCreate->SetFocus();
        UpdateWindow(f->Handle());
        const TRect r = f->ShellTree->Selected()->DisplayRect(true);
        auto pixels = WindowPixels(f->ShellTree->Handle(), false);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->Canvas()->Pixels(r.Left + 2, r.Top + 2), ColorToRGB(clHighlight));
        Shot(f, "folderchooser_unfocused_selection");
      })
      .PressCaption("OK");
  EXPECT_EQ(ChooseFolder("Pick the output folder", Dir + "/deeper/inside/", false), Dir + "/deeper/inside");

  // A missing initial folder keeps the tree's default selection.
  script.ExpectModalForm(kCaption)
      .Do([](TScriptTarget t, const auto&) {
        ASSERT_NE(Chooser(t)->ShellTree->Selected(), nullptr);
        EXPECT_EQ(Chooser(t)->ShellTree->Selected()->Text(), "Desktop");
      })
      .Key(VK_RETURN)  // the default button: OK on the desktop
      .Do([](TScriptTarget t, const auto&) { EXPECT_EQ(Chooser(t)->ModalResult(), mrNone); })
      .Key(VK_ESCAPE);
  EXPECT_EQ(ChooseFolder("", Dir + "/missing", false), "");
}

// Folders made or removed outside show in the tree as they happen; a
// selected folder removed before OK is refused with a message naming it,
// and the nearest folder still there is selected in its place.
TEST_F(FolderChooser, FollowsChangesMadeOutsideAndRefusesAVanishedFolder) {
  ForceDirectories(Dir + "/doomed");
  TMyBrowseForFolder* chooser = nullptr;
  // Waits, the tree's pause included, until the node of Name in Dir is
  // there (or gone).
  const auto settles = [&](const String& Name, bool There) {
    return PumpWithWorkersUntil([&] {
      Clock().Advance(100);
      return (NodeIn(chooser, Name) != nullptr) == There;
    });
  };
  TDialogScript script;
  auto& form = script.ExpectModalForm(kCaption);
  form.Do([&](TScriptTarget t, const auto&) {
        chooser = Chooser(t);
        ForceDirectories(Dir + "/made outside");
        EXPECT_TRUE(settles("made outside", true)) << "a folder made beside the selected one";
        RemoveDir(Dir + "/made outside");
        EXPECT_TRUE(settles("made outside", false)) << "and removed again";
        ClickNode(chooser->ShellTree, NodeIn(chooser, "doomed"));
      })
      .Do([&](TScriptTarget, const auto&) {
        ForceDirectories(Dir + "/doomed/inner");
        TTreeNode* doomed = NodeIn(chooser, "doomed");
        ASSERT_NE(doomed, nullptr);
        EXPECT_TRUE(PumpWithWorkersUntil([&] {
          Clock().Advance(100);
          return doomed->HasChildren();
        })) << "a folder made in the selected one";
        doomed->Expand(false);
        EXPECT_NE(Child(doomed, "inner"), nullptr);
        RemoveDir(Dir + "/doomed/inner");
        RemoveDir(Dir + "/doomed");
      })
      .PressCaption("OK");
  script.ExpectMessageBox()
      .Text(Dir + "/doomed")
      .Do(AfterBox([&] {
        EXPECT_EQ(chooser->ModalResult(), mrNone) << "the dialog stays";
        ASSERT_NE(chooser->ShellTree->Selected(), nullptr);
        EXPECT_EQ(chooser->ShellTree->NodePath(chooser->ShellTree->Selected()), Dir);
        EXPECT_EQ(NodeIn(chooser, "doomed"), nullptr) << "the dead entry is gone";
        PressCancel(chooser);
      }))
      .Press(IDOK);
  EXPECT_EQ(ChooseFolder("", Dir, false), "");
}

TEST_F(FolderChooser, EscapeAndCancelGiveAnEmptyString) {
  TDialogScript script;
  script.ExpectModalForm(kCaption).Key(VK_ESCAPE);
  EXPECT_EQ(ChooseFolder("", Dir, false), "");
  script.ExpectModalForm(kCaption).PressCaption("Cancel");
  EXPECT_EQ(ChooseFolder("", Dir, false), "");
}

// Sized below its minimum, the chooser keeps the minimum it tells the
// window manager (the real backend holds sizes from outside to it as well),
// at which the buttons stand side by side below the tree, inside the window,
// and nothing needs a scroll bar.
TEST_F(FolderChooser, SizedSmallItKeepsAMinimumAtWhichNoControlOverlapsAnother) {
  TDialogScript script;
  script.ExpectModalForm(kCaption)
      .Do([&](TScriptTarget t, const auto&) {
        TMyBrowseForFolder* f = Chooser(t);
        MINMAXINFO mmi{};
        SendMessage(f->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        const TPoint least = f->MinimumClientSize();
        EXPECT_EQ(mmi.ptMinTrackSize.X, least.X + f->Width() - f->ClientWidth());
        EXPECT_EQ(mmi.ptMinTrackSize.Y, least.Y + f->Height() - f->ClientHeight());
        EXPECT_GE(least.X, 300);
        EXPECT_GE(least.Y, 200);
        for (const TPoint asked : {TPoint{130, 60}, TPoint{1, 1}, TPoint{least.X + 5, 100}}) {
          SCOPED_TRACE(std::to_string(asked.X) + " x " + std::to_string(asked.Y));
          // As a window manager keeps the size range it was told.
          f->SetBounds(f->Left(), f->Top(), asked.X, asked.Y);
          EXPECT_EQ(f->Width(), std::max(asked.X, int32_t(mmi.ptMinTrackSize.X)));
          EXPECT_EQ(f->Height(), std::max(asked.Y, int32_t(mmi.ptMinTrackSize.Y)));
          const TRect tree = f->ShellTree->BoundsRect();
          EXPECT_GE(tree.Height(), TMyBrowseForFolder::kLeastTreeHeight);
          for (TbsSkinButton* b : {f->BntCreate, f->BntOK, f->BntCancel}) {
            EXPECT_GT(b->Top(), tree.Bottom) << b->Caption();
            EXPECT_LE(b->Top() + b->Height(), f->ClientHeight()) << b->Caption();
          }
          EXPECT_LT(f->BntCreate->Left() + f->BntCreate->Width(), f->BntOK->Left());
          EXPECT_LT(f->BntOK->Left() + f->BntOK->Width(), f->BntCancel->Left());
          EXPECT_LE(f->BntCancel->Left() + f->BntCancel->Width(), f->ClientWidth());
          EXPECT_LE(tree.Right, f->ClientWidth());
          EXPECT_LE(f->TitleTxt->Left() + f->TitleTxt->Width(), f->ClientWidth());
          // Everything fits: the window needs no scroll bar of its own.
          EXPECT_EQ(GetWindowLong(f->Handle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
        }
        f->SetBounds(f->Left(), f->Top(), 1, 1);
        Shot(f, "folderchooser_minimum");
      })
      .Key(VK_ESCAPE);
  EXPECT_EQ(ChooseFolder("", Dir, false), "");
}

TEST_F(FolderChooser, DeleteAsksAndMovesToTheTrashOnlyOnYes) {
  const String victim = Dir + "/victim";
  ForceDirectories(victim + "/inner");
  for (int32_t answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "yes" : "no");
    TMyBrowseForFolder* chooser = nullptr;
    TTreeNode* dirNode = nullptr;
    TDialogScript script;
    auto& form = script.ExpectModalForm(kCaption);
    form.Do([&](TScriptTarget t, const auto&) {
      chooser = Chooser(t);
      dirNode = chooser->ShellTree->Selected();
    });
    MenuOnNode(form, "victim", "Delete");
    script.ExpectMessageBox()
        .Text("Trash")
        .Do(AfterBox([&] {
          EXPECT_EQ(DirectoryExists(victim), answer == IDNO);
          EXPECT_EQ(Child(dirNode, "victim") != nullptr, answer == IDNO);
          PressCancel(chooser);
        }))
        .Press(answer);
    EXPECT_EQ(ChooseFolder("", Dir, false), "");
  }
  EXPECT_FALSE(DirectoryExists(victim));
  if (HaveTool("trash-list")) {
    const String out = RunCommand("trash-list 2>/dev/null");
    EXPECT_NE(out.find(" " + victim + "\n"), String::npos) << out;
  }
}

// The tree's menu is the same whichever way it is asked for; the menu key
// and Shift+F10 open it at the selected folder's label, a right click where
// the pointer is.
TEST_F(FolderChooser, EveryWayOpensTheTreesOwnMenu) {
  ForceDirectories(Dir + "/a");
  ForceDirectories(Dir + "/b");
  const struct {
    const char* What;
    std::function<void(TZavShellTree*, TTreeNode*)> Open;
    bool ByKey;
  } ways[] = {
      {"menu key", [](TZavShellTree*, TTreeNode*) { Headless().PressKey(VK_APPS); }, true},
      {"shift+f10", [](TZavShellTree*, TTreeNode*) { Headless().PressKey(VK_F10, hkShift); }, true},
      {"right click", [](TZavShellTree* T, TTreeNode* N) { ClickNode(T, N, TRawButton::Right); }, false},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.What);
    TPoint expected, at;
    std::vector<String> items;
    TDialogScript script;
    script.ExpectModalForm(kCaption)
        .Do([&](TScriptTarget t, const auto& fail) {
          TZavShellTree* tree = Chooser(t)->ShellTree;
          TTreeNode* b = NodeIn(Chooser(t), "b");
          if (b == nullptr) return fail("no node b");
          tree->SetSelected(b);
          tree->SetFocus();
          const TRect r = b->DisplayRect(true);
          expected = tree->ClientToScreen(way.ByKey ? TPoint{r.Right, r.Bottom}
                                                    : TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
          way.Open(tree, b);
        })
        .Do([&](TScriptTarget, const auto& fail) {
          const std::vector<HWND> windows = GetMenuPopupWindows();
          if (windows.empty()) return fail("no menu");
          TRect r;
          GetWindowRect(windows[0], &r);
          at = TPoint{r.Left, r.Top};
          HMENU menu = GetTrackedMenu();
          for (int32_t i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[64] = {};
            GetMenuString(menu, uint32_t(i), text, sizeof text, MF_BYPOSITION);
            items.push_back(StripHotkey(text));
          }
        })
        .Key(VK_ESCAPE)
        .Key(VK_ESCAPE);
    EXPECT_EQ(ChooseFolder("", Dir, false), "");
    EXPECT_EQ(items, (std::vector<String>{"Refresh", "Make New Folder", "Delete", "Rename"}));
    EXPECT_EQ(at, expected);
  }
}

TEST_F(FolderChooser, TreeMenuRefreshesAndCreatesAndHiddenFoldersShowOnRequest) {
  ForceDirectories(Dir + "/target");
  ForceDirectories(Dir + "/.secret");
  TDialogScript script;
  auto& form = script.ExpectModalForm(kCaption);
  form.Do([&](TScriptTarget t, const auto&) {
    EXPECT_EQ(NodeIn(Chooser(t), ".secret"), nullptr);
    EXPECT_EQ(Chooser(t)->CreateFolder1->Caption(), Chooser(t)->BntCreate->Caption());
    ForceDirectories(Dir + "/made outside");
    EXPECT_EQ(NodeIn(Chooser(t), "made outside"), nullptr) << "seen only when read again";
  });
  MenuOnNode(form, "target", "Refresh");
  form.Do([&](TScriptTarget t, const auto&) { EXPECT_NE(NodeIn(Chooser(t), "made outside"), nullptr); });
  MenuOnNode(form, "target", "Make New Folder");
  form.Do([&](TScriptTarget t, const auto&) {
        EXPECT_TRUE(DirectoryExists(Dir + "/target/New Folder"));
        ASSERT_NE(Chooser(t)->ShellTree->Selected(), nullptr);
        EXPECT_EQ(Chooser(t)->ShellTree->NodePath(Chooser(t)->ShellTree->Selected()), Dir + "/target/New Folder");
        EXPECT_TRUE(Chooser(t)->ShellTree->IsEditing());
      })
      .Key(VK_ESCAPE)
      .Key(VK_ESCAPE);
  EXPECT_EQ(ChooseFolder("", Dir, false), "");

  script.ExpectModalForm(kCaption)
      .Do([&](TScriptTarget t, const auto&) { EXPECT_NE(NodeIn(Chooser(t), ".secret"), nullptr); })
      .Key(VK_ESCAPE);
  EXPECT_EQ(ChooseFolder("", Dir, true), "");
}

// A folder's name edit, opened by the tree's Rename or by Make New Folder,
// ends without the chooser: Escape leaves the name, Return renames, and a
// name the file system refuses (never replacing another folder) is explained
// while the edit stays open with it, also when OK ended the edit. OK then
// takes the selected folder. A refusal no other name would mend is
// explained and ends the edit: the next Escape closes the chooser.
TEST_F(FolderChooser, TheNameEditEndsAndTheChooserStays) {
  enum class TEnd { Escape, Return, Invalid, Taken, Refused, InvalidThenOK };
  const struct {
    TEnd End;
    const char* Typed;
    const char* Why;
  } ends[] = {{TEnd::Escape, "Hol2", ""},
              {TEnd::Return, "Hol2", ""},
              {TEnd::Invalid, "bad/name", "a name cannot contain \"/\""},
              {TEnd::Taken, "Taken", "already there"},
              {TEnd::Refused, "Hol3", "you may not change the folder it lies in."},
              {TEnd::InvalidThenOK, "bad/name", "a name cannot contain \"/\""}};
  int32_t run = 0;
  for (const bool rename : {true, false}) {
    for (const auto& end : ends) {
      const String base = Dir + "/" + std::to_string(++run), typed = end.Typed;
      SCOPED_TRACE(String(rename ? "rename " : "new folder ") + typed + (end.End == TEnd::Escape ? " escape" : "") +
                   (end.End == TEnd::InvalidThenOK ? " OK" : ""));
      ForceDirectories(base + "/Holiday/inner");
      ForceDirectories(base + "/Taken/kept");
      const String old = rename ? "Holiday" : "New Folder";
      // The file system refuses the first rename (as a folder that takes no
      // changes does), and only that one.
      int32_t refusals = end.End == TEnd::Refused ? 1 : 0;
      SetFileOperationFaultHook(
          [&](const char* Step, const String&) { return String(Step) == "rename" && refusals-- > 0 ? EPERM : 0; });
      auto unhook = ScopeExit([] { SetFileOperationFaultHook(nullptr); });
      const auto stays = [&](TMyBrowseForFolder* F, const String& Name) {
        EXPECT_EQ(F->ModalResult(), mrNone);
        EXPECT_TRUE(F->Visible());
        EXPECT_FALSE(F->ShellTree->IsEditing());
        EXPECT_TRUE(DirectoryExists(base + "/" + Name));
        ASSERT_NE(F->ShellTree->Selected(), nullptr);
        EXPECT_EQ(F->ShellTree->Selected()->Text(), Name);
        if (rename) {
          EXPECT_TRUE(DirectoryExists(base + "/" + Name + "/inner"));
        }
      };
      TDialogScript script;
      auto& form = script.ExpectModalForm(kCaption);
      if (rename)
        MenuOnNode(form, "Holiday", "Rename", base);
      else
        form.PressCaption("Make New Folder");
      form.Do([](TScriptTarget t, const auto&) { EXPECT_TRUE(Chooser(t)->ShellTree->IsEditing()); })
          .Key('A', hkCtrl)
          .Type(typed);
      if (!rename && end.End == TEnd::Return)
        form.Do([&](TScriptTarget t, const auto&) { Shot(t.Form, "folderchooser_name_edit"); });
      if (end.End == TEnd::InvalidThenOK)
        form.Do([](TScriptTarget t, const auto&) { PressOK(Chooser(t)); });
      else
        form.Key(end.End == TEnd::Escape ? VK_ESCAPE : VK_RETURN);
      if (end.End == TEnd::Escape || end.End == TEnd::Return) {
        const String now = end.End == TEnd::Escape ? old : typed;
        form.Do([&, now](TScriptTarget t, const auto&) {
          stays(Chooser(t), now);
          EXPECT_NE(DirectoryExists(base + "/" + old), end.End == TEnd::Return);
          PressOK(Chooser(t));
        });
        EXPECT_EQ(ChooseFolder("", base, false), base + "/" + now);
        continue;
      }
      // The box says why. Refused outright, the edit has ended and one
      // Escape closes the chooser; a refused name is back in the edit, and
      // a good name then renames.
      TMyBrowseForFolder* chooser = nullptr;
      String why;
      form.Do([&](TScriptTarget t, const auto&) { chooser = Chooser(t); });
      auto& box = script.ExpectModalForm("Warning").Do([&](TScriptTarget t, const auto&) {
        if (auto* message = dynamic_cast<TbsMessageForm*>(t.Form)) why = message->MessageLabel()->Caption();
        if (end.End == TEnd::Invalid && rename) Shot(t.Form, "folderchooser_refused_name");
      });
      if (end.End == TEnd::Refused) {
        box.Do(AfterBox([&] {
             Chain({[&] { stays(chooser, old); }, [] { Headless().PressKey(VK_ESCAPE); }});
           }))
            .PressCaption("OK");
        EXPECT_EQ(ChooseFolder("", base, false), "");
        EXPECT_NE(why.find(end.Why), String::npos) << why;
        continue;
      }
      box.Do(AfterBox([&] {
           Chain({[&] {
                    EXPECT_EQ(chooser->ModalResult(), mrNone);
                    ASSERT_TRUE(chooser->ShellTree->IsEditing());
                    HWND edit = reinterpret_cast<HWND>(chooser->ShellTree->Perform(TVM_GETEDITCONTROL, 0, 0));
                    EXPECT_EQ(GetWindowTextString(edit), typed);
                    EXPECT_EQ(GetFocus(), edit);
                    EXPECT_TRUE(DirectoryExists(base + "/" + old));
                    Headless().TypeText("Hol2");
                  },
                  [] { Headless().PressKey(VK_RETURN); },
                  [&] {
                    stays(chooser, "Hol2");
                    PressOK(chooser);
                  }});
         }))
          .PressCaption("OK");
      EXPECT_EQ(ChooseFolder("", base, false), base + "/Hol2");
      EXPECT_NE(why.find(end.Why), String::npos) << why;
      EXPECT_NE(why.find("\"" + old + "\""), String::npos) << why;
      EXPECT_TRUE(DirectoryExists(base + "/Taken/kept"));
      EXPECT_FALSE(DirectoryExists(base + "/Taken/inner"));
    }
  }
}

// F2 on a folder that is itself immutable, a name, Return and OK on the
// box that says why: the edit has ended with the box, so the first Escape
// closes the chooser.
TEST_F(FolderChooser, AfterARenameTheFolderItselfRefusesOneEscapeCloses) {
  const String holiday = Dir + "/Holiday";
  ForceDirectories(holiday);
  TImmutableFolder immutable(holiday);
  if (!immutable.Set()) {
    if (std::getenv("CI") != nullptr) FAIL() << "the test must be able to make a folder immutable (root, ext4)";
    GTEST_SKIP() << "this file system or process cannot make a folder immutable";
  }
  TMyBrowseForFolder* chooser = nullptr;
  String why;
  TDialogScript script;
  script.ExpectModalForm(kCaption)
      .Do([&](TScriptTarget t, const auto& fail) {
        chooser = Chooser(t);
        TTreeNode* node = NodeIn(chooser, "Holiday");
        if (node == nullptr) return fail("no node Holiday");
        chooser->ShellTree->SetSelected(node);
      })
      .Key(VK_F2)
      .Do([](TScriptTarget t, const auto&) { EXPECT_TRUE(Chooser(t)->ShellTree->IsEditing()); })
      .Key('A', hkCtrl)
      .Type("new")
      .Key(VK_RETURN);
  script.ExpectModalForm("Warning")
      .Do([&](TScriptTarget t, const auto&) {
        if (auto* message = dynamic_cast<TbsMessageForm*>(t.Form)) why = message->MessageLabel()->Caption();
      })
      .Do(AfterBox([&] {
        Chain({[&] {
                 EXPECT_FALSE(chooser->ShellTree->IsEditing());
                 EXPECT_EQ(chooser->ModalResult(), mrNone);
               },
               [] { Headless().PressKey(VK_ESCAPE); },
               [] {
                 const HWND open = FindWindow(nullptr, kCaption);
                 if (open == nullptr || !IsWindowVisible(open)) return;
                 ADD_FAILURE() << "the first Escape did not close the chooser";
                 Headless().PressKey(VK_ESCAPE);
               }});
      }))
      .PressCaption("OK");
  EXPECT_EQ(ChooseFolder("", Dir, false), "");
  EXPECT_EQ(why, "\"Holiday\" cannot be renamed to \"new\": you may not change it.");
  EXPECT_TRUE(DirectoryExists(holiday));
}

// Rename and Make New Folder in a folder that takes no changes say why in
// the skin's box: nothing is renamed or made, and what the user types while
// the box is up goes to the box, never to the tree's type-ahead (which would
// select another folder for OK).
TEST_F(FolderChooser, RenameAndNewFolderSayWhyAFolderTakesNoChanges) {
  enum class TWay { ReadOnlyMode, RefusesChanges, ForeignUser };
  const struct {
    const char* Name;
    TWay Way;
  } ways[] = {{"a folder without write permission", TWay::ReadOnlyMode},
              {"a folder that refuses changes", TWay::RefusesChanges},
              {"a user without write permission", TWay::ForeignUser}};
  int32_t run = 0;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Name);
    // The user without rights works in folders of root's that they can only
    // read.
    const String base =
        way.Way == TWay::ForeignUser ? NewSharedDir("chooser-norights") : Dir + "/" + std::to_string(++run);
    const String holiday = base + "/Holiday";
    ForceDirectories(holiday + "/inner");
    ForceDirectories(base + "/Other");
    auto removeShared = ScopeExit([&] {
      if (way.Way == TWay::ForeignUser) RemoveTree(base);
    });
    if (way.Way == TWay::ReadOnlyMode)
      for (const String& d : {base, holiday}) ::chmod(d.c_str(), 0555);
    auto writable = ScopeExit([&] {
      for (const String& d : {base, holiday}) ::chmod(d.c_str(), 0755);
    });
    std::unique_ptr<TImmutableFolder> immutableBase, immutableHoliday;
    if (way.Way == TWay::RefusesChanges) {
      immutableBase = std::make_unique<TImmutableFolder>(base);
      immutableHoliday = std::make_unique<TImmutableFolder>(holiday);
      // Elsewhere the name edit's table shows the file system's refusal.
      if (!immutableBase->Set() || !immutableHoliday->Set()) continue;
    }
    const auto tryIt = [&] {
      std::vector<String> told;
      const auto tell = [&](TScriptTarget t, const auto&) {
        if (auto* box = dynamic_cast<TbsMessageForm*>(t.Form)) told.push_back(box->MessageLabel()->Caption());
      };
      TMyBrowseForFolder* chooser = nullptr;
      const auto stays = [&] {
        EXPECT_EQ(chooser->ModalResult(), mrNone);
        EXPECT_FALSE(chooser->ShellTree->IsEditing());
        ASSERT_NE(chooser->ShellTree->Selected(), nullptr);
        EXPECT_EQ(chooser->ShellTree->Selected()->Text(), "Holiday");
        EXPECT_TRUE(DirectoryExists(holiday + "/inner"));
        EXPECT_FALSE(DirectoryExists(holiday + "/New Folder"));
      };
      TDialogScript script;
      auto& form = script.ExpectModalForm(kCaption);
      form.Do([&](TScriptTarget t, const auto&) { chooser = Chooser(t); });
      MenuOnNode(form, "Holiday", "Rename", base);
      auto& renameBox = script.ExpectModalForm("Warning").Do(tell);
      renameBox.Do(AfterBox([&] {
        Chain({[&] {
          stays();
          const TPoint p = chooser->BntCreate->ClientToScreen(TPoint{10, 10});
          Headless().Click(p.X, p.Y);
        }});
      }));
      renameBox.Type("Other").Key(VK_RETURN);
      script.ExpectModalForm("Warning")
          .Do(tell)
          .Do(AfterBox([&] {
            Chain({[&] { stays(); }, [&] { PressCancel(chooser); }});
          }))
          .Type("Other")
          .Key(VK_RETURN);
      EXPECT_EQ(ChooseFolder("", holiday, false), "");
      EXPECT_EQ(told,
                (std::vector<String>{"\"Holiday\" cannot be renamed: you may not change the folder it lies in.",
                                     "No new folder can be made in \"" + holiday + "\": you may not change it."}));
    };
    if (way.Way != TWay::ForeignUser) {
      tryIt();
      continue;
    }
    NeedToChangeUser();
    if (IsSkipped() || HasFatalFailure()) return;
    RunAsUserWithoutRights(tryIt);
  }
}

// A colour every channel of which lies below the middle.
bool Dark(uint32_t Rgb) { return (Rgb & 0xFF) < 0x80 && (Rgb >> 8 & 0xFF) < 0x80 && (Rgb >> 16 & 0xFF) < 0x80; }

class FolderChooserInTheMainWindowsSkin : public TMainWindowTest {};

// Over the main window in the dark skin with its frame, the chooser wears
// that skin: the skin's frame, whose caption the program draws itself (no
// window manager draws one on a screen without one) and which moves the
// window when dragged, its dark ground and its fields' colour in the tree.
TEST_F(FolderChooserInTheMainWindowsSkin, WearsTheSkinsFrameAndColoursAndMovesByItsCaption) {
  TProgramSettings stored;
  stored.SkinNewNo = 10;
  stored.SkinWinBorder = true;
  stored.Maximized = false;
  Store(stored);
  Boot();
  TbsSkinData* skin = Form->bsSkinData1;
  ASSERT_TRUE(skin->SkinnableForm());
  TRect before;
  TPoint grip;
  constexpr int32_t kDx = 60, kDy = 40;
  TDialogScript script;
  script.ExpectModalForm(kCaption)
      .Do([&](TScriptTarget t, const auto&) {
        auto* f = dynamic_cast<TMyBrowseForFolder*>(t.Form);
        ASSERT_NE(f, nullptr);
        TbsSkinForm* frame = FindSkinForm(f);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->SkinData(), skin);
        UpdateWindow(f->Handle());
        std::unique_ptr<TBitmap> shot = WindowPixels(f->Handle(), true);
        const TPoint client = f->ClientOrigin();
        before = f->BoundsRect();
        grip = TPoint{before.Left + before.Width() / 3, (before.Top + client.Y) / 2};
        EXPECT_TRUE(Dark(shot->Canvas()->Pixels(grip.X - before.Left, grip.Y - before.Top))) << "caption";
        const TPoint ground{client.X - before.Left + 3, client.Y - before.Top + f->ClientHeight() - 3};
        EXPECT_TRUE(Dark(shot->Canvas()->Pixels(ground.X, ground.Y))) << "ground";
        const TPoint tree = f->ShellTree->ClientToScreen(TPoint{f->ShellTree->ClientWidth() - 5, 5});
        EXPECT_EQ(shot->Canvas()->Pixels(tree.X - before.Left, tree.Y - before.Top),
                  ColorToRGB(skin->SkinColors.CWindow));
        EXPECT_TRUE(SavePng(*shot, (ArtifactDir() / "folderchooser-skin10.png").string()));
        // With the focus on a button the chosen folder keeps the skin's
        // selection colour.
        f->BntCreate->SetFocus();
        UpdateWindow(f->Handle());
        ASSERT_NE(f->ShellTree->Selected(), nullptr);
        const TRect node = f->ShellTree->Selected()->DisplayRect(true);
        EXPECT_EQ(WindowPixels(f->ShellTree->Handle(), false)->Canvas()->Pixels(node.Left + 2, node.Top + 2),
                  ColorToRGB(skin->SkinColors.CHighLight));
        H().MouseDown(grip.X, grip.Y);
      })
      .Do([&](TScriptTarget, const auto&) { H().MouseMove(grip.X + kDx / 2, grip.Y + kDy / 2); })
      .Do([&](TScriptTarget, const auto&) { H().MouseMove(grip.X + kDx, grip.Y + kDy); })
      .Do([&](TScriptTarget, const auto&) { H().MouseUp(grip.X + kDx, grip.Y + kDy); })
      .Do([&](TScriptTarget t, const auto&) {
        TRect moved = before;
        OffsetRect(moved, kDx, kDy);
        EXPECT_EQ(t.Form->BoundsRect(), moved);
      })
      .Key(VK_ESCAPE);
  EXPECT_EQ(ChooseFolder("", "", false), "");
  EXPECT_EQ(script.Log().size(), 1u);
}

// In every skin "Make New Folder" stands on one line: the button is as wide
// as its caption needs in the skin's button font.
TEST_F(FolderChooserInTheMainWindowsSkin, MakeNewFolderStandsOnOneLineInEverySkin) {
  Boot();
  for (int32_t n = 1; n <= 10; ++n) {
    SCOPED_TRACE("skin " + IntToStr(n));
    Form->SkinMenu1Click(Form->SkinMenus[n - 1]);
    Pump();
    TDialogScript script;
    script.ExpectModalForm(kCaption)
        .Do([&](TScriptTarget t, const auto&) {
          auto* f = dynamic_cast<TMyBrowseForFolder*>(t.Form);
          ASSERT_NE(f, nullptr);
          TbsSkinButton* b = f->BntCreate;
          const String caption = b->Caption();
          const auto look = [b](const String& Caption) {
            b->SetCaption(Caption);
            b->Repaint();
            return WindowPixels(b->Handle(), false);
          };
          // How many rows a caption takes: those that change when it goes.
          const auto rows = [&](const String& Caption) {
            const auto shown = look(Caption), blank = look("");
            int32_t first = -1, last = -1;
            for (int32_t y = 0; y < shown->Height(); ++y)
              for (int32_t x = 0; x < shown->Width(); ++x)
                if (shown->Canvas()->Pixels(x, y) != blank->Canvas()->Pixels(x, y)) {
                  first = first < 0 ? y : first;
                  last = y;
                  break;
                }
            return last - first + 1;
          };
          EXPECT_LE(rows(caption), rows("Make") + 1) << "the caption wraps";
          look(caption);
          EXPECT_LT(b->Left() + b->Width(), f->BntOK->Left());
          if (n == 1) {
            UpdateWindow(f->Handle());
            EXPECT_TRUE(
                SavePng(*WindowPixels(f->Handle(), true), (ArtifactDir() / "folderchooser-skin01.png").string()));
          }
        })
        .Key(VK_ESCAPE);
    EXPECT_EQ(ChooseFolder("", "", false), "");
  }
}

}  // namespace
