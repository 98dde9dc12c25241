/*
 * Tests this file's size formatting, the properties window and the auto-complete list with gtest.
 * The properties fixture builds files, a folder and a symbolic link with fixed sizes, modes and
 * times under HOME. Each case is run through TDialogScript, which reads the shown labels and
 * values and closes the window. The auto-complete fixture points HOME at a fresh folder and resets
 * shell caches so that "~" expands there, then restores both. Its tests drive a framework edit on
 * a form and a plain dialog edit with keys, typing and clicks, checking candidates, completions,
 * focus and which keys reach the dialog.
 */
#include "platform/vcl/dialogs_shell.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/rtl/dates.h"
#include "platform/rtl/files.h"
#include "platform/shellapi/xdgdirs.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/dialogs_manager.h"
#include "platform/vcl/dialogs_msgbox.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stdctrls_native.h"
#include "platform/vcl/vcl_testing.h"

namespace {

// A fresh folder below the process's own HOME.
String NewFolder(const String& tag) {
  // The counter gives each call in the process its own folder.
  static int n = 0;
  const String dir = String(std::getenv("HOME")) + "/" + tag + "-" + std::to_string(++n);
  ForceDirectories(dir);
  return dir;
}

void MakeFile(const String& path, off_t size, mode_t mode, time_t mtime) {
  // The file is created 0600 and then changed with chmod, so its final mode is exactly the one
  // asked for, whatever the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, size), 0);  // sparse: no bytes written
  ::close(fd);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  // A fixed time makes the Modified row predictable; the file's size comes from ftruncate alone.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

String UserName() {
  const passwd* pw = ::getpwuid(::getuid());
  // Falls back to the numeric user id when the account has no passwd entry.
  return pw != nullptr ? String(pw->pw_name) : std::to_string(::getuid());
}

TEST(DlgShellSizes, ThousandsAndKilobytes) {
  // The last value lies above 2^53, which a double cannot hold exactly, so every digit must come
  // through.
  const std::pair<int64_t, const char*> thousands[] = {{0, "0"},
                                                       {999, "999"},
                                                       {1000, "1,000"},
                                                       {1234567, "1,234,567"},
                                                       {-12345, "-12,345"},
                                                       {int64_t(9007199254740993), "9,007,199,254,740,993"}};
  for (const auto& [v, text] : thousands) EXPECT_EQ(FormatThousands(v), text) << v;
  // 1,234,567 bytes round up to (1,234,566)/1024+1 = 1,206 KB.
  const std::pair<int64_t, const char*> sizes[] = {{0, "0 KB (0 bytes)"},
                                                   {1, "1 KB (1 byte)"},
                                                   {1024, "1 KB (1,024 bytes)"},
                                                   {1025, "2 KB (1,025 bytes)"},
                                                   {1234567, "1,206 KB (1,234,567 bytes)"}};
  for (const auto& [v, text] : sizes) EXPECT_EQ(FormatSizeBytesKB(v), text) << v;
}

class DlgShellProperties : public TVclTest {
 protected:
  // Builds the fixture tree: two files, a folder holding two files, and a symbolic link.
  DlgShellProperties() {
    InstallPlainMessageBox();
    InstallShellDialogs();
    Dir = NewFolder("props");
    MakeFile(Dir + "/photo.jpg", 1234567, 0644, kMTime);
    MakeFile(Dir + "/notes.txt", 2048, 0600, kMTime);
    ForceDirectories(Dir + "/album");
    MakeFile(Dir + "/album/a.png", 10, 0644, kMTime);
    MakeFile(Dir + "/album/b.png", 10, 0644, kMTime);
    // The link's own size is the length of its target text "photo.jpg": 9 bytes, which shows as "1
    // KB (9 bytes)".
    EXPECT_EQ(::symlink("photo.jpg", (Dir + "/link.jpg").c_str()), 0);
  }
  // Resets ShellUI so later tests do not reach these handlers.
  ~DlgShellProperties() override { ShellUI() = TShellUI{}; }

  static constexpr time_t kMTime = 1700000000;
  String Dir;
};

TEST_F(DlgShellProperties, WindowShowsTheFixturesValues) {
  // The expected text goes through the same local-time conversion and format as the window's
  // Modified row.
  const String modified = FormatDateTime("yyyy-mm-dd hh:nn:ss", UnixToLocalDateTime(kMTime));
  struct TCase {
    std::vector<String> Names;
    String Caption;
    std::vector<std::pair<String, String>> Rows;  // label, value; a value "*" is only checked to be there
  };
  const TCase cases[] = {
      {{"photo.jpg"},
       "photo.jpg Properties",
       {{"Name:", "photo.jpg"},
        {"Type:", "*"},
        {"Location:", Dir},
        {"Size:", "1,206 KB (1,234,567 bytes)"},
        {"Modified:", modified},
        {"Permissions:", "-rw-r--r--"},
        {"Owner:", UserName()}}},
      {{"link.jpg"},
       "link.jpg Properties",
       {{"Name:", "link.jpg"},
        {"Type:", "*"},
        {"Location:", Dir},
        {"Size:", "1 KB (9 bytes)"},  // the link itself: its target's text
        {"Modified:", "*"},
        {"Permissions:", "lrwxrwxrwx"},
        {"Owner:", UserName()},
        {"Link target:", "photo.jpg"}}},
      {{"album"},
       "album Properties",
       {{"Name:", "album"},
        {"Type:", "*"},
        {"Location:", Dir},
        {"Contains:", "2 items"},
        {"Modified:", "*"},
        {"Permissions:", "*"},
        {"Owner:", UserName()}}},
      {{"photo.jpg", "notes.txt", "album"},
       "Properties",
       {{"Items:", "3 (2 files, 1 folder)"}, {"Size:", "1,208 KB (1,236,615 bytes)"}, {"Location:", Dir}}},
  };
  // Each case opens the window over a freshly shown form, records every label/value pair, then
  // closes it with Escape.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    std::vector<String> paths;
    for (const String& n : c.Names) paths.push_back(Dir + "/" + n);
    TDialogScript script;
    std::vector<std::pair<String, String>> shown;
    bool ownerDisabled = false;
    // The owner is shown and pumped first so it has a handle and is enabled before the modal run.
    TForm* owner = new TForm(App.get());
    owner->Show();
    Pump();
    script.Expect(TScriptKind::Properties)
        .Caption(c.Caption)
        .Do([&](TScriptTarget t, const auto&) {
          // Checked while the window is up: a modal run disables its owner.
          ownerDisabled = !IsWindowEnabled(owner->Handle());
          // Walks value ids from 1000 upward until one is missing, relying on consecutive value
          // ids in row order.
          for (int32_t id = 1000; GetDlgItem(t.Dialog, id) != nullptr; ++id) {
            // Each value's label stands just before its edit.
            HWND label = GetWindow(GetDlgItem(t.Dialog, id), GW_HWNDPREV);
            shown.emplace_back(GetWindowTextString(label), GetDlgItemTextString(t.Dialog, id));
          }
        })
        .Key(VK_ESCAPE);
    // Escape sends Cancel, which PropertiesProc ends like OK, so the call still returns S_OK.
    EXPECT_EQ(ShellUI().ShowProperties(owner->Handle(), paths), S_OK);
    EXPECT_TRUE(ownerDisabled);
    // The owner must be enabled again once the window is gone.
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
    ASSERT_EQ(shown.size(), c.Rows.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].first, c.Rows[i].first);
      if (c.Rows[i].second == "*")
        EXPECT_FALSE(shown[i].second.empty()) << c.Rows[i].first;
      else
        EXPECT_EQ(shown[i].second, c.Rows[i].second) << c.Rows[i].first;
    }
    ASSERT_EQ(script.Log().size(), 1u);
    // The text given to SetDialogInfo holds each row as "label value"; the first row is checked
    // there.
    EXPECT_NE(script.Log()[0].Text.find(c.Rows[0].first + " " + shown[0].second), String::npos);
    delete owner;
  }
}

TEST_F(DlgShellProperties, MissingPathOrNoneShowsNothing) {
  TDialogScript script;  // any window would fail as unexpected
  // The first path exists but the second does not, so the call fails without opening anything.
  EXPECT_EQ(ShellUI().ShowProperties(nullptr, {Dir + "/photo.jpg", Dir + "/gone.jpg"}),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ShellUI().ShowProperties(nullptr, {}), E_INVALIDARG);
  EXPECT_TRUE(script.Log().empty());
}

// ---- Auto-complete ----

class DlgAutoComplete : public TVclTest {
 protected:
  DlgAutoComplete() {
    InstallShellDialogs();
    SavedHome = std::getenv("HOME");
    Home = NewFolder("home");
    // Overwrites HOME so "~" in typed text expands into this test's folder.
    setenv("HOME", Home.c_str(), 1);
    ResetShellCaches();
    // Two folders start with "Pi"/"Pu" and one with "M"; the file Pics.txt also matches "Pic"
    // unless only folders are offered.
    for (const char* d : {"Pictures", "Public", "Music"}) ForceDirectories(Home + "/" + d);
    MakeFile(Home + "/Pics.txt", 1, 0644, 1700000000);
  }
  ~DlgAutoComplete() override {
    setenv("HOME", SavedHome.c_str(), 1);
    ResetShellCaches();
    ShellUI() = TShellUI{};
  }

  static std::vector<String> Items(HWND list) {
    std::vector<String> out;
    const int32_t n = int32_t(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int32_t i = 0; i < n; ++i) {
      // Room for the text plus its terminator, then cut to the length LB_GETTEXT reports.
      String s(size_t(SendMessage(list, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, '\0');
      s.resize(size_t(SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(s.data()))));
      out.push_back(s);
    }
    return out;
  }

  // An edit 200 x 24 at (10, Top) of Form.
  static TEdit* AddEdit(TForm* Form, int32_t Top) {
    TEdit* edit = new TEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, Top, 200, 24);
    return edit;
  }

  String SavedHome;
  String Home;
};

// A framework edit on a form (through WindowProc).
TEST_F(DlgAutoComplete, FrameworkEditOffersFoldersAndEnterCompletes) {
  TForm* form = new TForm(App.get());
  TEdit* edit = AddEdit(form, 10);
  TEdit* other = AddEdit(form, 60);
  TButton* ok = new TButton(form);
  ok->SetParent(form);
  ok->SetDefault(true);
  int32_t okClicks = 0;
  ok->OnClick = [&](TObject*) { ++okClicks; };
  form->Show();
  edit->SetFocus();
  Pump();
  // Folders only, so Pics.txt must not be offered for "~/Pic".
  ASSERT_EQ(SHAutoComplete(edit->Handle(), SHACF_FILESYS_DIRS), S_OK);

  // Typing goes through WM_CHAR, so each character is watched and "~/Pic" opens the list.
  H().TypeText("~/Pic");
  Pump();
  HWND popup = AutoCompletePopup(edit->Handle());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(Items(popup), std::vector<String>{"Pictures/"});
  // Showing candidates does not change the typed text.
  EXPECT_EQ(edit->Text(), "~/Pic");  // nothing appended on its own
  EXPECT_TRUE(GetWindowLong(popup, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(GetWindowLong(popup, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  EXPECT_EQ(GetActiveWindow(), form->Handle());
  EXPECT_EQ(GetFocus(), edit->Handle());
  TRect er, pr;
  GetWindowRect(edit->Handle(), &er);
  GetWindowRect(popup, &pr);
  EXPECT_EQ(pr.Top, er.Bottom);
  EXPECT_EQ(pr.Left, er.Left);

  // Down from no choice picks row 0.
  Press(VK_DOWN);
  EXPECT_EQ(SendMessage(popup, LB_GETCURSEL, 0, 0), 0);
  // Return with a row chosen completes it, and the following WM_CHAR is swallowed, so the default
  // button is not clicked.
  Press(VK_RETURN);
  EXPECT_EQ(edit->Text(), "~/Pictures/");
  EXPECT_EQ(AutoCompletePopup(edit->Handle()), nullptr);
  EXPECT_EQ(okClicks, 0);  // the popup took Enter, not the form

  // Escape closes without completing; a focus change closes too.
  edit->SetText("");
  // "~/Pu" matches only the Public folder.
  H().TypeText("~/Pu");
  Pump();
  popup = AutoCompletePopup(edit->Handle());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(Items(popup), std::vector<String>{"Public/"});
  Press(VK_ESCAPE);
  EXPECT_EQ(AutoCompletePopup(edit->Handle()), nullptr);
  EXPECT_EQ(edit->Text(), "~/Pu");
  // One more character changes the text and reopens the list for "~/Pub".
  H().TypeText("b");
  Pump();
  ASSERT_NE(AutoCompletePopup(edit->Handle()), nullptr);
  // Moving the focus away sends WM_KILLFOCUS, which hides the list.
  other->SetFocus();
  Pump();
  EXPECT_EQ(AutoCompletePopup(edit->Handle()), nullptr);
  // With the popup closed, Enter is the form's again.
  edit->SetFocus();
  // With no list shown, Return goes to the form and clicks the default button.
  Press(VK_RETURN);
  EXPECT_EQ(okClicks, 1);

  // Tab with nothing chosen moves on, as it does without the list.
  edit->SetText("");
  // Tab below has no row chosen, so it is left to the form.
  H().TypeText("~/Pic");
  Pump();
  ASSERT_NE(AutoCompletePopup(edit->Handle()), nullptr);
  // Tab with nothing chosen hides the list and moves the focus to the next control, leaving the
  // text as typed.
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), other->Handle());
  EXPECT_EQ(edit->Text(), "~/Pic");
  EXPECT_EQ(AutoCompletePopup(edit->Handle()), nullptr);
}

// A press anywhere else on the form closes the list, also on a control that
// takes no focus, while the edit keeps the focus; a press in the edit keeps it.
TEST_F(DlgAutoComplete, APressElsewhereClosesTheList) {
  TForm* form = new TForm(App.get());
  form->SetBounds(0, 0, 300, 200);
  TEdit* edit = AddEdit(form, 10);
  TPanel* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(10, 120, 200, 40);
  form->Show();
  edit->SetFocus();
  Pump();
  ASSERT_EQ(SHAutoComplete(edit->Handle(), SHACF_FILESYS_DIRS), S_OK);
  H().TypeText("~/P");
  Pump();
  ASSERT_NE(AutoCompletePopup(edit->Handle()), nullptr);
  // A press in the edit arrives as CM_CANCELMODE naming the edit itself, so the list stays.
  ClickAt(edit, 150, 10);
  EXPECT_NE(AutoCompletePopup(edit->Handle()), nullptr) << "a press in the edit";
  // The panel takes no focus, yet its press still hides the list through CM_CANCELMODE.
  ClickAt(panel, 100, 20);
  EXPECT_EQ(GetFocus(), edit->Handle());
  EXPECT_EQ(AutoCompletePopup(edit->Handle()), nullptr);
}

// "Go to": an edit (id 100) and a default OK button.
TDialogTemplate GoToDialog() {
  // The edit has id 100, and the default OK button makes Return close the dialog when the edit
  // leaves the key.
  TDialogTemplate t;
  t.Title = "Go to";
  t.CX = 200;
  t.CY = 60;
  t.Items.push_back(
      TDialogItemTemplate{"Edit", 100, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 7, 7, 186, 12});
  t.Items.push_back(TDialogItemTemplate{"Button", IDOK, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0,
                                        143, 39, 50, 14});
  return t;
}

// The list goes with its edit, through its own procedure (LeakSanitizer
// finds its items' storage otherwise), while the dialog stays.
TEST_F(DlgAutoComplete, TheListGoesWithItsEdit) {
  const TDialogTemplate t = GoToDialog();
  auto proc = [](HWND h, uint32_t msg, WPARAM wParam, LPARAM) -> intptr_t {
    if (msg == WM_INITDIALOG) {
      SHAutoComplete(GetDlgItem(h, 100), SHACF_DEFAULT);
      return 1;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
      EndDialog(h, IDCANCEL);
      return 1;
    }
    return 0;
  };
  TDialogScript script;
  HWND popup = nullptr;
  bool popupGone = false;
  script.Expect(TScriptKind::Dialog)
      .Caption("Go to")
      .Type("~/Pic")
      .Do([&](TScriptTarget t, const auto&) {
        popup = AutoCompletePopup(GetDlgItem(t.Dialog, 100));
        // Destroying the edit must destroy its list at once, before the dialog ends.
        DestroyWindow(GetDlgItem(t.Dialog, 100));
        popupGone = !IsWindow(popup);
      })
      .Key(VK_ESCAPE);
  // The second Escape reaches the dialog and cancels it, since the list is gone.
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, t, nullptr, proc, 0), IDCANCEL);
  EXPECT_NE(popup, nullptr);
  EXPECT_TRUE(popupGone);
}

// A plain edit of a dialog (subclassed): files are offered too, Tab
// completes, and neither Tab, Enter nor Escape reaches the dialog meanwhile.
TEST_F(DlgAutoComplete, DialogEditOffersFilesAndTabCompletes) {
  const TDialogTemplate t = GoToDialog();
  auto proc = [](HWND h, uint32_t msg, WPARAM wParam, LPARAM) -> intptr_t {
    if (msg == WM_INITDIALOG) {
      SHAutoComplete(GetDlgItem(h, 100), SHACF_DEFAULT);
      return 1;
    }
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
      EndDialog(h, LOWORD(wParam));
      return 1;
    }
    return 0;
  };
  TDialogScript script;
  std::vector<String> offered, offeredAfterTab;
  String afterTab, afterEscape;
  bool editFocusedAfterTab = false;
  script.Expect(TScriptKind::Dialog)
      .Caption("Go to")
      .Type("~/Pic")
      .Do([&](TScriptTarget t, const auto&) {
        // SHACF_DEFAULT is not folders-only, so the Pics.txt file is offered next to the Pictures
        // folder.
        HWND popup = AutoCompletePopup(GetDlgItem(t.Dialog, 100));
        if (popup != nullptr) offered = Items(popup);
      })
      .Key(VK_DOWN)
      .Key(VK_DOWN)
      .Key(VK_TAB)
      .Do([&](TScriptTarget t, const auto&) {
        // Two Downs chose row 1, "Pictures/", and Tab completed it while the edit kept the focus.
        afterTab = GetDlgItemTextString(t.Dialog, 100);
        editFocusedAfterTab = GetFocus() == GetDlgItem(t.Dialog, 100);
        // Completing shows nothing new on its own.
        if (HWND popup = AutoCompletePopup(GetDlgItem(t.Dialog, 100))) offeredAfterTab = Items(popup);
      })
      .Type("x")  // no candidates: no popup
      .Key(VK_BACK)
      .Key(VK_BACK)  // "~/Pictures" offers "Pictures/" again
      .Key(VK_ESCAPE)
      .Do([&](TScriptTarget t, const auto&) { afterEscape = GetDlgItemTextString(t.Dialog, 100); })
      .Key(VK_ESCAPE);  // the popup is closed: this one cancels the dialog
  // The steps then type "x" (no candidates, so the list hides) and delete twice back to
  // "~/Pictures", which offers "Pictures/" again. The first Escape then only hides the list; the
  // second cancels.
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, t, nullptr, proc, 0), IDCANCEL);
  // The candidates are shown in this order.
  EXPECT_EQ(offered, (std::vector<String>{"Pics.txt", "Pictures/"}));
  EXPECT_EQ(afterTab, "~/Pictures/");
  EXPECT_TRUE(offeredAfterTab.empty());
  EXPECT_TRUE(editFocusedAfterTab);
  // Escape closed the list without completing, leaving the text as it was.
  EXPECT_EQ(afterEscape, "~/Pictures");
}

// Return with a candidate offered but none chosen is the dialog's default
// button: what was typed is opened (the list goes away).
TEST_F(DlgAutoComplete, ReturnWithNothingChosenIsTheDialogs) {
  const TDialogTemplate t = GoToDialog();
  // The dialog procedure captures nothing, so the text it reads on OK is kept in a static for the
  // checks below.
  static String typed;
  auto proc = [](HWND h, uint32_t msg, WPARAM wParam, LPARAM) -> intptr_t {
    if (msg == WM_INITDIALOG) {
      SHAutoComplete(GetDlgItem(h, 100), SHACF_DEFAULT);
      return 1;
    }
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
      // The text is read before EndDialog, while the edit still exists.
      typed = GetDlgItemTextString(h, 100);
      EndDialog(h, LOWORD(wParam));
      return 1;
    }
    return 0;
  };
  TDialogScript script;
  std::vector<String> offered;
  script.Expect(TScriptKind::Dialog)
      .Caption("Go to")
      .Type("~/Pictures")
      .Do([&](TScriptTarget t, const auto&) {
        if (HWND popup = AutoCompletePopup(GetDlgItem(t.Dialog, 100))) offered = Items(popup);
      })
      .Key(VK_RETURN);
  // Return with a candidate shown but none chosen is left to the dialog, whose default button ends
  // it with IDOK.
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, t, nullptr, proc, 0), IDOK);
  EXPECT_EQ(offered, std::vector<String>{"Pictures/"});
  // The typed text is opened as is, without completion.
  EXPECT_EQ(typed, "~/Pictures");
}

}  // namespace
