/*
 * Tests TCommonDialog through a small sample dialog and through the framework's colour and font
 * dialogs. Each modal run is driven by a TDialogScript, which expects a dialog and presses one of
 * its buttons. The sample records the messages its WndProc sees. The tests check the task-modal
 * disabling and restoring, also after an exception, the help hook, nested DisableTaskWindows
 * calls, a dresser's colours reaching the dialogs, and deleting a dialog from its OnShow handler.
 */
#include "platform/vcl/dialogs_common.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/scopeguard.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/dialogs_color.h"
#include "platform/vcl/dialogs_font.h"
#include "platform/vcl/dialogs_manager.h"
#include "platform/vcl/stdctrls_native.h"
#include "platform/vcl/vcl_testing.h"

namespace {

// A small common dialog written the way the framework's own are: a task-modal
// run of a dialog whose hook attaches the component at WM_INITDIALOG.
class TSampleDialog : public TCommonDialog {
 public:
  explicit TSampleDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  using TCommonDialog::Execute;

  bool Execute(HWND ParentWnd) override {
    TDialogTemplate t;
    t.Title = "Sample dialog";
    t.CX = 120;
    t.CY = 40;
    // A 120x40 dialog-unit template holding an OK button and a Cancel button.
    t.Items = {{"Button", IDOK, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 10, 20, 50, 14},
               {"Button", IDCANCEL, "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 64, 20, 50, 14}};
    return TaskModalDialog([&] {
      // this travels as the lParam of DialogBoxIndirectParam, so Hook gets the component with
      // WM_INITDIALOG. The throw comes after the dialog has ended, to test restoring on an
      // exception.
      const bool ok = DialogBoxIndirectParam(nullptr, t, ParentWnd, Hook, reinterpret_cast<LPARAM>(this)) == IDOK;
      if (RaiseAfterRun) throw EInvalidOperation("the run failed");
      return ok;
    });
  }

  bool RaiseAfterRun = false;
  std::vector<uint32_t> Seen;  // what WndProc saw, in order

 protected:
  void WndProc(TMessage& Message) override {
    // Recorded before the base class handles the message, so Seen holds every message from
    // attaching onward.
    Seen.push_back(Message.Msg);
    TCommonDialog::WndProc(Message);
  }

 private:
  // WM_INITDIALOG attaches the component, which sends the message again through WndProc. A button
  // click ends the dialog with the button's ID, so pressing IDOK makes Execute answer true.
  static intptr_t Hook(HWND h, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) return reinterpret_cast<TSampleDialog*>(lParam)->AttachDialog(h, msg, wParam, lParam);
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
      EndDialog(h, LOWORD(wParam));
      return 1;
    }
    return 0;
  }
};

class DlgCommon : public TVclTest {};

TEST_F(DlgCommon, TaskModalStepsAndRestore) {
  // main ends up active and tool disabled before the run.
  TForm* main = new TForm(App.get());
  TForm* tool = new TForm(App.get());
  main->Show();
  tool->Show();
  tool->SetEnabled(false);  // disabled before: stays so
  main->SetFocus();
  Pump();
  ASSERT_EQ(GetActiveWindow(), main->Handle());

  TSampleDialog dlg(nullptr);
  dlg.SetHelpContext(55);
  const uint32_t help = RegisterWindowMessage(HELPMSGSTRING);
  bool mainEnabledInside = true;
  HWND handleInside = nullptr;
  LRESULT helpAnswer = 0;
  int32_t closes = 0;
  // Runs inside the modal run. It records whether main is disabled and whether Handle is set, and
  // sends the help message to the application window, where MessageHook answers it.
  dlg.OnShow = [&](TObject*) {
    mainEnabledInside = IsWindowEnabled(main->Handle());
    handleInside = dlg.Handle();
    helpAnswer = SendMessage(App->Handle(), help, 0, 0);
  };
  dlg.OnClose = [&](TObject*) { ++closes; };
  {
    TDialogScript script;
    // The script waits for the dialog with this caption and presses OK.
    script.Expect(TScriptKind::Dialog).Caption("Sample dialog").Press(IDOK);
    EXPECT_TRUE(dlg.Execute());
  }
  EXPECT_FALSE(mainEnabledInside);
  EXPECT_NE(handleInside, nullptr);
  EXPECT_EQ(helpAnswer, 1);
  // MessageHook passed the context 55 on to the application.
  EXPECT_EQ(App->HelpContext(), 55);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(dlg.Handle(), nullptr);
  ASSERT_FALSE(dlg.Seen.empty());
  EXPECT_EQ(dlg.Seen.front(), uint32_t(WM_INITDIALOG));
  // WM_NCDESTROY comes last; Detach then sets Handle to 0.
  EXPECT_EQ(dlg.Seen.back(), uint32_t(WM_NCDESTROY));
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  EXPECT_FALSE(IsWindowEnabled(tool->Handle()));
  EXPECT_EQ(GetActiveWindow(), main->Handle());
  // The hook is gone with the dialog.
  App->SetHelpContext(0);
  // With the hook gone the help message goes unanswered: the answer is 0 and the context stays 0.
  EXPECT_EQ(SendMessage(App->Handle(), help, 0, 0), 0);
  EXPECT_EQ(App->HelpContext(), 0);

  // A run that raises restores the same way.
  dlg.RaiseAfterRun = true;
  {
    TDialogScript script;
    // Cancel is pressed, and Execute then throws EInvalidOperation after restore has run.
    script.Expect(TScriptKind::Dialog).Press(IDCANCEL);
    EXPECT_THROW(dlg.Execute(), EInvalidOperation);
  }
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  EXPECT_FALSE(IsWindowEnabled(tool->Handle()));
  EXPECT_EQ(GetActiveWindow(), main->Handle());
  EXPECT_EQ(SendMessage(App->Handle(), help, 0, 0), 0);
}

TEST_F(DlgCommon, NestedTaskWindowsRestoreInOrder) {
  TForm* a = new TForm(App.get());
  TForm* b = new TForm(App.get());
  a->Show();
  b->Show();
  Pump();
  // outer leaves b enabled. inner then finds only b, since a is already disabled, so enabling
  // inner leaves a disabled until outer is enabled.
  const std::vector<HWND> outer = DisableTaskWindows(b->Handle());
  EXPECT_FALSE(IsWindowEnabled(a->Handle()));
  EXPECT_TRUE(IsWindowEnabled(b->Handle()));
  const std::vector<HWND> inner = DisableTaskWindows(nullptr);
  EXPECT_EQ(inner, std::vector<HWND>{b->Handle()});  // a was already disabled
  EnableTaskWindows(inner);
  EXPECT_FALSE(IsWindowEnabled(a->Handle()));
  EXPECT_TRUE(IsWindowEnabled(b->Handle()));
  EnableTaskWindows(outer);
  EXPECT_TRUE(IsWindowEnabled(a->Handle()));
}

// The colour and font dialogs in the colours a dresser gives for their owner:
// their ground, a push button's face, and the colours they give their labels
// (the face's text, which may differ from the fields') and fields. Without a
// dresser they keep the system's.
TEST_F(DlgCommon, ADresserDressesTheDialogsInTheColoursOfTheirOwner) {
  TForm* owner = new TForm(App.get());
  owner->Show();
  Pump();
  // Four colours changed from the default scheme, so a dressed dialog can be told apart from a
  // plain one.
  TSysColorScheme dark = DefaultSysColorScheme();
  dark.Colors[COLOR_BTNFACE] = RGB(40, 44, 52);
  dark.Colors[COLOR_BTNTEXT] = RGB(230, 230, 230);
  dark.Colors[COLOR_WINDOW] = RGB(20, 22, 26);
  dark.Colors[COLOR_WINDOWTEXT] = RGB(200, 210, 220);
  std::vector<HWND> owners;
  // The guard clears the dresser so that later tests run without one.
  auto undress = ScopeExit([] { SetCommonDialogDresser(nullptr); });
  for (const bool dressed : {true, false}) {
    // The dressed pass sets a dresser that records each owner it is asked about; the plain pass
    // sets an empty one.
    SetCommonDialogDresser(dressed ? TCommonDialogDresser([&](HWND Owner, TCommonDialogDress& Dress) {
      owners.push_back(Owner);
      Dress.Scheme = dark;
      return true;
    })
                                   : TCommonDialogDresser());
    const TSysColorScheme want = dressed ? dark : DefaultSysColorScheme();
    struct TSeen {
      uint32_t Ground = 0, Button = 0, LabelText = 0, FieldText = 0, Field = 0;
    };
    // Samples the ground at (2,2) and the Cancel button at (6,6), and the colours the dialog puts
    // into a DC on WM_CTLCOLORSTATIC and WM_CTLCOLOREDIT.
    auto look = [](HWND Dialog) {
      TSeen seen;
      seen.Ground = WindowPixels(Dialog, false)->Canvas()->Pixels(2, 2);
      seen.Button = WindowPixels(GetDlgItem(Dialog, IDCANCEL), false)->Canvas()->Pixels(6, 6);
      HDC dc = GetDC(Dialog);
      SendMessage(Dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0);
      seen.LabelText = GetTextColor(dc);
      SendMessage(Dialog, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), 0);
      seen.FieldText = GetTextColor(dc);
      seen.Field = GetBkColor(dc);
      ReleaseDC(Dialog, dc);
      return seen;
    };
    TColorDialog colour(nullptr);
    TFontDialog font(nullptr);
    const std::pair<TCommonDialog*, TScriptKind> dialogs[] = {{&colour, TScriptKind::Color},
                                                              {&font, TScriptKind::Font}};
    for (const auto& [dialog, kind] : dialogs) {
      SCOPED_TRACE(std::string(dialog->ClassName()) + (dressed ? ", dressed" : ", plain"));
      TSeen seen;
      TDialogScript script;
      // Do runs look while the dialog is shown; Cancel then makes Execute answer false.
      script.Expect(kind).Do([&](TScriptTarget t, const auto&) { seen = look(t.Dialog); }).Press(IDCANCEL);
      EXPECT_FALSE(dialog->Execute(owner->Handle()));
      EXPECT_EQ(seen.Ground, want.Colors[COLOR_BTNFACE]);
      EXPECT_EQ(seen.Button, want.Colors[COLOR_BTNFACE]);
      EXPECT_EQ(seen.LabelText, want.Colors[COLOR_BTNTEXT]);
      EXPECT_EQ(seen.FieldText, want.Colors[COLOR_WINDOWTEXT]);
      EXPECT_EQ(seen.Field, want.Colors[COLOR_WINDOW]);
    }
  }
  // Only the dressed pass asks the dresser, once for each of the two dialogs.
  EXPECT_EQ(owners, (std::vector<HWND>{owner->Handle(), owner->Handle()}));
}

// A handler that frees the dialog during its modal run ends Execute there:
// nothing of it is touched after (ASan), and the run ends as the user chose.
TEST_F(DlgCommon, AHandlerFreeingTheDialogEndsItsRunThere) {
  struct TCase {
    const char* What;
    TScriptKind Kind;
    std::function<TCommonDialog*()> Make;
  };
  const TCase cases[] = {
      {"colour", TScriptKind::Color, [] { return new TColorDialog(nullptr); }},
      {"font", TScriptKind::Font, [] { return new TFontDialog(nullptr); }},
  };
  for (const TCase& c : cases) {
    TCommonDialog* dlg = c.Make();
    int32_t frees = 0;
    // The handler deletes the dialog during its run. Execute must answer false without touching
    // the freed object, and frees shows that the handler ran exactly once.
    dlg->OnShow = [&](TObject*) {
      ++frees;
      delete dlg;
    };
    TDialogScript script;
    script.Expect(c.Kind).Press(IDOK);
    EXPECT_FALSE(dlg->Execute()) << c.What;
    EXPECT_EQ(frees, 1) << c.What;
  }
}

}  // namespace
