#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "app/convert/converttab_testing.h"
#include "app/input/previewopener.h"
#include "app/main/browseforfolder.h"
#include "platform/rtl/files.h"
#include "platform/rtl/patience_testing.h"
#include "platform/rtl/scopeguard.h"
#include "platform/vcl/stdctrls.h"
#include "platform/shellapi/shellapi.h"
#include "platform/vcl/dialogs_shell.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "shell/shelllist.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinspeedbutton.h"

namespace {

using converttest::ConvertTabTest;
using converttest::FindNode;
using Browsing = ConvertTabTest;

TListItem* ListItem(TZavShellList* List, const String& Caption) {
  for (int32_t i = 0; i < List->Items()->Count(); ++i)
    if (List->Items()->Item(i)->Caption() == Caption) return List->Items()->Item(i);
  return nullptr;
}

// What the program opens while it lives: pictures shown in the viewer and
// targets handed to the desktop's programs.
struct TOpenRecorder {
  TOpenRecorder() {
    RegisterPreviewOpener([this](TComponent*, const TPreviewRequest& Request) { Viewed.push_back(Request); });
    SetShellLauncher([this](const String& Target, const String&) {
      Launched.push_back(Target);
      return true;
    });
  }
  ~TOpenRecorder() {
    RegisterPreviewOpener(nullptr);
    SetShellLauncher(nullptr);
  }
  TOpenRecorder(const TOpenRecorder&) = delete;
  TOpenRecorder& operator=(const TOpenRecorder&) = delete;
  std::vector<TPreviewRequest> Viewed;
  std::vector<String> Launched;
};

TEST_F(Browsing, AddTakesTheListsSelectionAnyTypeToTheTopLevel) {
  MakeDir("src/sub");
  Write("src/sub/in.jpg");
  Write("src/a.jpg");
  Write("src/b.png");
  // Hidden entries are not listed, and not counted with what is.
  Write("src/.hidden.jpg");
  MakeDir("src/.cache");
  ShowForm();
  Tab->Browser().ShellList->SetPath(Dir + "/src");
  Pump();
  EXPECT_EQ(Tab->Browser().SourceFileCount->Caption(), "1 folder, 2 files");

  // Nothing selected: the information box.
  TDialogScript script;
  script.ExpectModalForm("Information").PressCaption("OK");
  Tab->InputTree().BntAdd->OnClick(Tab->InputTree().BntAdd);
  script.Verify();
  EXPECT_EQ(Tab->FileCount(), 0);

  ListItem(Tab->Browser().ShellList, "b.png")->SetSelected(true);
  ListItem(Tab->Browser().ShellList, "sub")->SetSelected(true);
  Tab->InputTree().BntAdd->OnClick(Tab->InputTree().BntAdd);
  EXPECT_EQ(Tree(), "sub[in.jpg], b.png");
  EXPECT_EQ(Tab->InputTree().LabelFileNumber->Caption(), "2 files");

  // Add all: the rest; those already listed are asked about.
  script.ExpectModalForm("Confirm").PressCaption("No");
  script.ExpectModalForm("Confirm").PressCaption("No");
  Tab->InputTree().BntAddAll->OnClick(Tab->InputTree().BntAddAll);
  script.Verify();
  EXPECT_EQ(Tree(), "sub[in.jpg], b.png, a.jpg");
}

TEST_F(Browsing, KeysOfTheTree) {
  Add({Write("a.jpg"), Write("b.jpg"), MakeDir("f")});
  ShowForm();
  Tab->InputTree().TreeView->SetFocus();
  Press('A', hkCtrl);
  EXPECT_EQ(Tab->InputTree().TreeView->SelectionCount(), 3);
  Press('D', hkCtrl);
  EXPECT_EQ(Tab->InputTree().TreeView->SelectionCount(), 0);
  Press('A', hkCtrl);
  Press(VK_DELETE);
  EXPECT_EQ(Tab->InputTree().TreeView->Items()->Count(), 0);
  EXPECT_EQ(Tab->InputTree().LabelFileNumber->Caption(), "0 files");
}

// Whether a visible control of Parent, or of one in it, shows Text within
// its caption.
bool ShowsText(TWinControl* Parent, const String& Text);

// A folder typed that is not there is told, and the list stays where it was.
TEST_F(Browsing, TheFolderEdit) {
  MakeDir("there");
  Write("there/x.jpg");
  Write("file.jpg");
  ShowForm();
  struct TCase {
    String Typed;
    String Shown;  // the list's folder afterwards
    String Told;   // the folder the message names; empty: no message
  };
  const TCase cases[] = {
      {"  " + Dir + "/there  ", Dir + "/there/", ""},
      {Dir + "/nowhere", Dir + "/there/", Dir + "/nowhere"},
      {" " + Dir + "/file.jpg", Dir + "/there/", Dir + "/file.jpg"},
      {"  ", Dir + "/there/", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    Tab->Browser().SourceFolder->SetText(c.Typed);
    Tab->Browser().SourceFolder->SetFocus();
    TDialogScript script;
    if (!c.Told.empty())
      script.ExpectModalForm("Information")
          .Do([&](TScriptTarget t, const auto&) {
            EXPECT_TRUE(ShowsText(t.Form, "The folder \"" + c.Told + "\" does not exist."));
          })
          .PressCaption("OK");
    Press(VK_RETURN);
    script.Verify();
    EXPECT_EQ(Tab->Browser().ShellList->GetPath(), c.Shown);
    EXPECT_TRUE(Tab->Browser().ShellList->Focused());
  }
  EXPECT_FALSE(Tab->Browser().NoFilesMessage->Visible());
  Tab->Browser().ShellList->SetPath(MakeDir("empty"));
  Pump();
  EXPECT_TRUE(Tab->Browser().NoFilesMessage->Visible());
}

// Whether a visible control of Parent, or of one in it, shows Text within
// its caption.
bool ShowsText(TWinControl* Parent, const String& Text) {
  for (int32_t i = 0; i < Parent->ControlCount(); ++i) {
    TControl* c = Parent->Controls(i);
    if (!c->Visible()) continue;
    if (c->Caption().find(Text) != String::npos) return true;
    if (auto* w = dynamic_cast<TWinControl*>(c); w != nullptr && ShowsText(w, Text)) return true;
  }
  return false;
}

// The list's folder removed outside: the list says which folder went and
// shows the nearest folder still there.
TEST_F(Browsing, AFolderRemovedOutsideLeavesForTheNearestFolderThere) {
  MakeDir("outer/inner");
  ShowForm();
  TZavShellList* list = Tab->Browser().ShellList;
  list->SetPath(Dir + "/outer/inner");
  Pump();
  ASSERT_EQ(list->GetPath(), Dir + "/outer/inner/");
  TDialogScript script;
  script.ExpectModalForm("Information")
      .Do([&](TScriptTarget t, const auto&) {
        EXPECT_TRUE(ShowsText(t.Form, "\"" + Dir + "/outer/inner\" is no longer there"));
        EXPECT_EQ(list->GetPath(), Dir + "/") << "the list has moved on already";
      })
      .PressCaption("OK");
  RemoveDir(Dir + "/outer/inner");
  RemoveDir(Dir + "/outer");
  EXPECT_TRUE(PumpWithWorkersUntil([&] {
    Clock().Advance(100);
    return list->GetPath() == Dir + "/";
  }));
  script.Verify();
  EXPECT_EQ(Tab->Browser().SourceFolder->Text(), Dir + "/");
}

// A typed path with the auto-complete list open: one Enter closes the list
// and goes there, with the name chosen in the list or with the text as typed.
TEST_F(Browsing, OneEnterGoesThroughTheAutoCompleteList) {
  InstallShellDialogs();
  MakeDir("there/inner");
  MakeDir("therefore");
  ShowForm();
  Tab->Browser().FinishLoading();
  TbsSkinCustomEdit* edit = Tab->Browser().SourceFolder;
  struct TCase {
    const char* Typed;
    bool Down;  // the first name of the list chosen
    String Shown;
  } cases[] = {
      {"there/", false, Dir + "/there/"}, {"the", true, Dir + "/there/"}, {"there/i", true, Dir + "/there/inner/"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    Tab->Browser().ShellList->SetPath(Dir);
    edit->SetText(Dir + "/");
    edit->SetFocus();
    edit->SetSelStart(int32_t(edit->Text().size()));
    H().TypeText(c.Typed);
    Pump();
    ASSERT_NE(AutoCompletePopup(edit->Handle()), nullptr);
    if (c.Down) Press(VK_DOWN);
    Press(VK_RETURN);
    EXPECT_EQ(AutoCompletePopup(edit->Handle()), nullptr);
    EXPECT_EQ(Tab->Browser().ShellList->GetPath(), c.Shown);
    EXPECT_TRUE(Tab->Browser().ShellList->Focused());
  }
}

// Files made in or taken from the folder shown show without Refresh: once,
// a moment after the last change, with the counts.
// The portable maps are one format whatever their extension: the list's
// filter and the file type list name all four, and a folder of them lists
// each.
TEST_F(Browsing, ThePortableMapsAreListedByEveryExtension) {
  for (const char* name : {"src/a.ppm", "src/b.pgm", "src/c.pbm", "src/d.pxm", "src/e.txt"}) Write(name);
  ShowForm();
  TInputBrowser& b = Tab->Browser();
  const String filter = b.ShellList->GetFilter();
  for (const char* pattern : {"*.ppm;", "*.pgm;", "*.pbm;", "*.pxm;"}) {
    EXPECT_NE(filter.find(pattern), String::npos) << pattern;
    EXPECT_NE(b.FiletypeList->Items()->Strings(0).find(pattern), String::npos) << pattern;
  }
  b.ShellList->SetPath(Dir + "/src");
  Pump();
  EXPECT_EQ(b.SourceFileCount->Caption(), "4 files");
  for (const char* name : {"a.ppm", "b.pgm", "c.pbm", "d.pxm"}) EXPECT_NE(ListItem(b.ShellList, name), nullptr) << name;
}

TEST_F(Browsing, TheListFollowsTheFolder) {
  Write("src/a.jpg");
  Write("src/gone.png");
  ShowForm();
  TInputBrowser& b = Tab->Browser();
  b.ShellList->SetPath(Dir + "/src");
  Pump();
  ASSERT_EQ(b.SourceFileCount->Caption(), "2 files");
  Write("src/b.png");
  Write("src/c.gif");
  std::remove((Dir + "/src/gone.png").c_str());
  // The watch's reports arrive from its thread as they come, one for each
  // change it reads: the first starts the moment, and the list waits for it.
  while (!b.FolderChangeTimer->Enabled()) {
    WaitMessage();
    Pump();
  }
  EXPECT_EQ(ListItem(b.ShellList, "b.png"), nullptr);
  // A report that lands after that restarts the moment, so the clock moves
  // on until the list has refreshed (a report per change: a few steps).
  const auto listed = [&] {
    return ListItem(b.ShellList, "b.png") != nullptr && ListItem(b.ShellList, "c.gif") != nullptr &&
           ListItem(b.ShellList, "gone.png") == nullptr;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangCeilingMs());
  while (!listed() && std::chrono::steady_clock::now() < deadline) {
    H().AdvanceClock(500);
    Pump();
  }
  EXPECT_NE(ListItem(b.ShellList, "b.png"), nullptr);
  EXPECT_NE(ListItem(b.ShellList, "c.gif"), nullptr);
  EXPECT_EQ(ListItem(b.ShellList, "gone.png"), nullptr);
  EXPECT_EQ(b.SourceFileCount->Caption(), "3 files");
}

TEST_F(Browsing, LayoutFollowsTheLeftPanel) {
  Tab->SetBounds(0, 0, 950, 500);
  Tab->PP1->SetWidth(400);
  ASSERT_EQ(Tab->PP1->Height(), 500);
  EXPECT_EQ(Tab->Browser().TumbnailsButton->Left(), 373);
  EXPECT_EQ(Tab->Browser().ParentButton->Left(), 273);
  EXPECT_EQ(Tab->Browser().BntSourceFolder->Left(), 246);
  EXPECT_EQ(Tab->Browser().SourceFolder->Width(), 238);
  EXPECT_EQ(Tab->Browser().ShellList->Width(), 393);
  EXPECT_EQ(Tab->Browser().ShellList->Height(), 500 - Tab->Browser().FiletypeList->Height() - 58);
  EXPECT_EQ(Tab->Browser().FiletypeList->Top(), 500 - Tab->Browser().FiletypeList->Height() - 8);
  EXPECT_EQ(Tab->Browser().FiletypeList->Width(), 393);
}

// In the pane's width the file list shows its size and type columns whole
// (a type was cut to "GIF i"), folder after folder.
TEST_F(Browsing, TheSizeAndTypeColumnsShowWholeInThePane) {
  Write("src/a.gif");
  Write("other/b.jpg");
  ShowForm();
  TZavShellList* list = Tab->Browser().ShellList;
  for (const char* folder : {"", "/src", "/other"}) {
    if (*folder != 0) list->SetPath(Dir + folder);
    Pump();
    ASSERT_GE(list->Columns()->Count(), 3) << folder;
    int32_t right = 0;
    for (int32_t i = 0; i < 3; ++i) right += list->Columns()->Items(i)->Width();
    EXPECT_LE(right, list->ClientWidth() - GetSystemMetrics(SM_CXVSCROLL)) << folder;
    EXPECT_GE(list->Columns()->Items(0)->Width(), 100) << folder;
  }
}

// The thumbnail view walked with Page Down shows every row of pictures,
// each page taking up where the last left off: the row left stays in view
// at the top and no row between is passed over.
TEST_F(Browsing, PageDownWalksTheThumbnailsPageByPage) {
  constexpr int32_t n = 40;
  for (int32_t i = 0; i < n; ++i) Write("src/p" + std::to_string(100 + i) + ".jpg");
  Form->SetBounds(0, 0, 900, 1000);
  Tab->SetBounds(0, 0, 900, 1000);
  ShowForm();
  TInputBrowser& b = Tab->Browser();
  TZavShellList* list = b.ShellList;
  list->SetPath(Dir + "/src");
  b.TumbnailsButton->OnClick(b.TumbnailsButton);
  Pump();
  ASSERT_EQ(list->Items()->Count(), n);
  int32_t perRow = 1;
  while (list->Items()->Item(perRow)->Position().Y == list->Items()->Item(0)->Position().Y) ++perRow;
  const auto rowOf = [perRow](int32_t i) { return i / perRow; };
  // The rows whose pictures are shown whole.
  const auto shownRows = [&] {
    std::set<int32_t> rows;
    for (int32_t i = 0; i < n; ++i) {
      const TRect r = list->Items()->Item(i)->DisplayRect(TDisplayCode::drBounds);
      if (r.Top >= 0 && r.Bottom <= list->ClientHeight()) rows.insert(rowOf(i));
    }
    return rows;
  };
  std::set<int32_t> all;
  for (int32_t i = 0; i < n; ++i) all.insert(rowOf(i));
  list->SetSelected(list->Items()->Item(0));
  list->Items()->Item(0)->SetFocused(true);
  list->SetFocus();
  Pump();
  std::set<int32_t> seen = shownRows();
  ASSERT_GE(seen.size(), 3u) << "a page of several rows";
  for (int32_t presses = 0; list->ItemFocused()->Index() < n - 1; ++presses) {
    ASSERT_LT(presses, n) << "Page Down reaches the last picture";
    const std::set<int32_t> before = shownRows();
    const int32_t left = rowOf(list->ItemFocused()->Index());
    Press(VK_NEXT);
    const std::set<int32_t> after = shownRows();
    const int32_t focus = list->ItemFocused()->Index();
    SCOPED_TRACE("focus " + std::to_string(focus));
    EXPECT_TRUE(after.count(rowOf(focus)));
    if (after == before) continue;  // to the last row shown
    EXPECT_TRUE(before.count(left));
    EXPECT_LE(*after.begin(), left) << "no row passed over";
    if (rowOf(focus) != rowOf(n - 1)) {
      EXPECT_EQ(*after.begin(), left) << "a whole page on, the row left on top";
    }
    seen.insert(after.begin(), after.end());
  }
  EXPECT_EQ(seen, all);
}

// The preview box of the tab whose page is shown leads the other tab's.
TEST_F(Browsing, PreviewBoxesOfTheTwoTabsAgree) {
  auto* hidden = new TBatchConvertTab(Form.get(), Form.get());
  hidden->SetVisible(false);
  ShowForm();
  Tab->SmallPreview().ChkPreview->SetChecked(false);
  EXPECT_FALSE(hidden->SmallPreview().ChkPreview->Checked());
  hidden->SmallPreview().ChkPreview->SetChecked(true);  // its page is not shown: no effect here
  EXPECT_FALSE(Tab->SmallPreview().ChkPreview->Checked());
}

// Only a right press without keys opens the file list's menu; its items
// follow the list's selection.
TEST_F(Browsing, TheFileListsMenu) {
  Write("src/a.jpg");
  ShowForm();
  Tab->Browser().ShellList->SetPath(Dir + "/src");
  Pump();
  int32_t popups = 0;
  Tab->Browser().LVMenu->OnPopup = [&](TObject* s) {
    ++popups;
    Tab->Browser().LVMenuPopup(s);
  };
  Tab->Browser().ShellListMouseDown(Tab->Browser().ShellList, TMouseButton::mbRight, TShiftState{ssRight, ssShift}, 5,
                                    5);
  EXPECT_EQ(popups, 0);
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    ListItem(Tab->Browser().ShellList, "a.jpg")->SetSelected(selected);
    H().QueueIdleAction([&] { H().PressKey(VK_ESCAPE); });
    Tab->Browser().ShellListMouseDown(Tab->Browser().ShellList, TMouseButton::mbRight, TShiftState{ssRight}, 5, 5);
    EXPECT_EQ(Tab->Browser().AddtoInputList1->Enabled(), selected);
    EXPECT_EQ(Tab->Browser().Open1->Enabled(), selected);
    EXPECT_EQ(Tab->Browser().Properties1->Enabled(), selected);
  }
  EXPECT_EQ(popups, 2);
}

// The menu key and Shift+F10 open the file list's and the input list's
// menus, as a right press does, at their selection.
TEST_F(Browsing, KeysOpenTheListsMenusAtTheirSelection) {
  Write("src/a.jpg");
  Add({Write("b.jpg")});
  ShowForm();
  TZavShellList* list = Tab->Browser().ShellList;
  list->SetPath(Dir + "/src");
  Pump();
  TListItem* item = ListItem(list, "a.jpg");
  list->SetSelected(item);
  TTreeView* tree = Tab->InputTree().TreeView;
  TTreeNode* node = FindNode(tree, "b.jpg");
  tree->Select(node);
  const TRect itemRect = item->DisplayRect(TDisplayCode::drSelectBounds);
  const TRect nodeRect = node->DisplayRect(true);
  struct TList {
    TWinControl* Control;
    TPopupMenu* Menu;
    TPoint At;
  } const lists[] = {
      {list, Tab->Browser().LVMenu, list->ClientToScreen(TPoint{itemRect.Right, itemRect.Bottom})},
      {tree, Tab->InputTree().TreeViewMenu, tree->ClientToScreen(TPoint{nodeRect.Right, nodeRect.Bottom})}};
  struct TKey {
    const char* What;
    uint32_t Vk;
    uint32_t Modifiers;
  } const keys[] = {{"menu key", VK_APPS, 0}, {"shift+f10", VK_F10, hkShift}};
  for (const TList& l : lists) {
    for (const TKey& k : keys) {
      SCOPED_TRACE(l.Control->Name() + ", " + k.What);
      l.Control->SetFocus();
      Pump();
      std::vector<TPoint> opened;
      l.Menu->OnPopup = [&](TObject*) { opened.push_back(l.Menu->PopupPoint()); };
      H().QueueIdleAction([&] { H().PressKey(VK_ESCAPE); });
      Press(k.Vk, k.Modifiers);
      EXPECT_EQ(opened, std::vector<TPoint>{l.At});
    }
  }
}

// "View" chosen with Enter from the file list's menu shows the picture in
// the viewer and does nothing more, however the menu was opened and in
// either view of the list: the Enter never reaches the list, whose own
// Enter would open the picture in the desktop's program as well.
TEST_F(Browsing, EnterInTheFileListsMenuRunsTheItemAlone) {
  const String a = Write("src/a.jpg");
  ShowForm();
  TInputBrowser& b = Tab->Browser();
  TZavShellList* list = b.ShellList;
  list->SetPath(Dir + "/src");
  Pump();
  TOpenRecorder opens;
  const struct {
    const char* What;
    std::function<void()> Open;
  } ways[] = {
      {"menu key", [&] { Press(VK_APPS); }},
      {"shift+f10", [&] { Press(VK_F10, hkShift); }},
      {"right click",
       [&] {
         const TRect r = ListItem(list, "a.jpg")->DisplayRect(TDisplayCode::drLabel);
         const TPoint p = list->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
         H().Click(p.X, p.Y, TRawButton::Right);
         Pump();
       }},
  };
  for (const bool thumbnails : {false, true}) {
    if (thumbnails) b.TumbnailsButtonClick(nullptr);
    for (const auto& way : ways) {
      SCOPED_TRACE(String(way.What) + (thumbnails ? ", thumbnails" : ", details"));
      TListItem* item = ListItem(list, "a.jpg");
      list->SetSelected(item);
      list->SetItemFocused(item);
      list->SetFocus();
      Pump();
      opens.Viewed.clear();
      opens.Launched.clear();
      for (const uint32_t vk : {VK_DOWN, VK_DOWN, VK_RETURN}) H().QueueIdleAction([this, vk] { H().PressKey(vk); });
      way.Open();
      EXPECT_EQ(H().PendingIdleActions(), 0u);
      ASSERT_EQ(opens.Viewed.size(), 1u);
      EXPECT_EQ(opens.Viewed[0].ViewerPath, a);
      EXPECT_EQ(opens.Launched, std::vector<String>{});
    }
  }
}

// Enter on a folder opens it in the list; "open folder" hands the list's
// folder (or the selected folder) to the shell.
TEST_F(Browsing, EnterOpensAFolderAndTheShellOpensFolders) {
  MakeDir("src/inner");
  ShowForm();
  Tab->Browser().ShellList->SetPath(Dir + "/src");
  Pump();
  std::vector<String> launched;
  SetShellLauncher([&](const String& Target, const String&) {
    launched.push_back(Target);
    return true;
  });
  Tab->Browser().OpenWindowsExplorer1Click(nullptr);
  TListItem* inner = ListItem(Tab->Browser().ShellList, "inner");
  Tab->Browser().ShellList->SetSelected(inner);
  Tab->Browser().ShellList->SetItemFocused(inner);
  Tab->Browser().OpenWindowsExplorer1Click(nullptr);
  SetShellLauncher(nullptr);
  EXPECT_EQ(launched, (std::vector<String>{Dir + "/src/", Dir + "/src/inner"}));

  Tab->Browser().ShellList->SetFocus();
  Press(VK_RETURN);
  EXPECT_EQ(Tab->Browser().ShellList->GetPath(), Dir + "/src/inner/");
}

// A file opened from the list (Enter, a double click, "View") goes to the
// picture viewer, on that entry of the list.
TEST_F(Browsing, OpenShowsTheFileInTheViewer) {
  const String a = Write("src/a.jpg");
  ShowForm();
  TInputBrowser& b = Tab->Browser();
  b.ShellList->SetPath(Dir + "/src");
  Pump();
  TListItem* item = ListItem(b.ShellList, "a.jpg");
  b.ShellList->SetSelected(item);
  b.ShellList->SetItemFocused(item);
  std::vector<TPreviewRequest> opened;
  RegisterPreviewOpener([&](TComponent*, const TPreviewRequest& Request) { opened.push_back(Request); });
  auto forget = ScopeExit([] { RegisterPreviewOpener(nullptr); });
  b.ShellList->SetFocus();
  Press(VK_RETURN);
  b.ShellListDblClick(b.ShellList);
  b.Open1->Click();
  ASSERT_EQ(opened.size(), 3u);
  for (const TPreviewRequest& r : opened) {
    EXPECT_FALSE(r.ConversionMode);
    EXPECT_EQ(r.ViewerPath, a);
    EXPECT_EQ(r.ViewerIndex, b.ShellList->Items()->IndexOf(item));
  }
}

// Enter, a double click and "View" open the item they were on, the focused
// one, whatever else is selected (Ctrl with the arrows moves the focus
// alone): a picture goes to the viewer as that entry of the list, a folder
// is entered.
TEST_F(Browsing, OpeningTakesTheFocusedItemNotTheSelection) {
  Write("src/a.jpg");
  const String b = Write("src/b.jpg");
  MakeDir("src/inner");
  ShowForm();
  TInputBrowser& br = Tab->Browser();
  TZavShellList* list = br.ShellList;
  TOpenRecorder opens;
  std::vector<TPreviewRequest>& opened = opens.Viewed;
  enum class TWay { Enter, DoubleClick, View };
  struct TCase {
    const char* Name;
    TWay Way;
    const char* Selected;
    const char* Focused;
  };
  const TCase cases[] = {
      {"Enter on a picture, a folder selected", TWay::Enter, "inner", "b.jpg"},
      {"a double click on a picture, a folder selected", TWay::DoubleClick, "inner", "b.jpg"},
      {"View on a picture, another picture selected", TWay::View, "a.jpg", "b.jpg"},
      {"Enter on a folder, a picture selected", TWay::Enter, "a.jpg", "inner"},
      {"a double click on a folder, a picture selected", TWay::DoubleClick, "a.jpg", "inner"},
      {"View on a folder, a picture selected", TWay::View, "a.jpg", "inner"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    list->SetPath(Dir + "/src");
    Pump();
    opened.clear();
    TListItem* focused = ListItem(list, c.Focused);
    list->SetSelected(ListItem(list, c.Selected));
    list->SetItemFocused(focused);
    ASSERT_FALSE(focused->Selected());
    const int32_t index = list->Items()->IndexOf(focused);
    list->SetFocus();
    switch (c.Way) {
      case TWay::Enter: Press(VK_RETURN); break;
      case TWay::DoubleClick: br.ShellListDblClick(list); break;
      case TWay::View: br.Open1->Click(); break;
    }
    if (String(c.Focused) == "inner") {
      EXPECT_TRUE(opened.empty());
      EXPECT_EQ(list->GetPath(), Dir + "/src/inner/");
    } else {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0].ViewerPath, b);
      EXPECT_EQ(opened[0].ViewerIndex, index);
    }
  }
  EXPECT_TRUE(opens.Launched.empty()) << opens.Launched.front();
}

// "Properties" shows the shell's properties window for the selection.
TEST_F(Browsing, PropertiesOfTheSelection) {
  InstallShellDialogs();
  Write("src/a.jpg");
  ShowForm();
  Tab->Browser().ShellList->SetPath(Dir + "/src");
  Pump();
  Tab->Browser().ShellList->SetSelected(ListItem(Tab->Browser().ShellList, "a.jpg"));
  TDialogScript script;
  script.Expect(TScriptKind::Properties).Caption("a.jpg Properties").Key(VK_ESCAPE);
  Tab->Browser().Properties1Click(nullptr);
  script.Verify();
}

// The folder chooser starts at the folder shown and hands the chosen one to
// the file list and to the output folder.
TEST_F(Browsing, FolderChoosers) {
  MakeDir("src");
  MakeDir("out");
  ShowForm();
  Tab->Browser().ShellList->SetPath(Dir + "/src");
  Pump();
  Tab->OutputFolder->SetText(Dir + "/out");
  TDialogScript script;
  std::vector<String> titles;
  auto title = [&](TScriptTarget t, const auto&) {
    titles.push_back(static_cast<TMyBrowseForFolder*>(t.Form)->TitleTxt->Caption());
  };
  script.ExpectModalForm("Browse for Folder").Do(title).PressCaption("OK");
  script.ExpectModalForm("Browse for Folder").Do(title).PressCaption("OK");
  script.ExpectModalForm("Browse for Folder").PressCaption("Cancel");
  Tab->Browser().BntSourceFolder->OnClick(Tab->Browser().BntSourceFolder);
  EXPECT_EQ(Tab->Browser().SourceFolder->Text(), Dir + "/src/");
  EXPECT_EQ(Tab->Browser().ShellList->GetPath(), Dir + "/src/");
  Tab->BntSelectFolder->OnClick(Tab->BntSelectFolder);
  EXPECT_EQ(Tab->OutputFolder->Text(), Dir + "/out");
  Tab->BntSelectFolder->OnClick(Tab->BntSelectFolder);  // cancelled: unchanged
  EXPECT_EQ(Tab->OutputFolder->Text(), Dir + "/out");
  script.Verify();
  EXPECT_EQ(titles, (std::vector<String>{Tab->Browser().BntSourceFolder->Hint(), Tab->BntSelectFolder->Hint()}));
}

}  // namespace
