/*
 * Tests how keys travel through the framework's keyboard pipeline, from the application's message
 * hook through short-cuts, child-key and dialog-character messages to the focused control's
 * events. The fixture builds one form with probe edits (one inside a panel, one without a tab
 * stop), a default button with an accelerator and a cancel button, then clears the log. Each test
 * presses keys and compares the log lines that the probes and event handlers wrote, or where the
 * focus ended. The tests cover the full order of stages, each stage taking the key, tab and arrow
 * navigation, Enter and Escape reaching the dialog buttons or ending a label edit, accelerators,
 * and short-cuts seen by another form and the main form.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/vcl_probes_testing.h"
#include "platform/vcl/vcl_testing.h"

namespace {

using TFormProbe = TProbeOf<TForm>;
using Lines = std::vector<String>;

// Every control is created with the form as owner, so resetting the form in TearDown releases all
// of them; the raw pointers below are only views.
class VclKeys : public TVclTest {
 protected:
  void SetUp() override {
    TVclTest::SetUp();
    // The set lists the messages the probe writes to the log, so the form logs only CM_CHILDKEY
    // and CM_DIALOGCHAR and none of its own key messages.
    Form = std::make_unique<TFormProbe>(nullptr, &Log, "form", std::set<uint32_t>{CM_CHILDKEY, CM_DIALOGCHAR});
    Form->SetBounds(100, 100, 400, 300);
    // Makes a tab-stop probe owned by the form but shown in the given parent, logging the key
    // messages of each stage and its own focus and key events under its name.
    auto edit = [&](const String& name, TWinControl* parent, int32_t top) {
      auto* e = new TWinProbe(Form.get(), &Log, name,
                              {CN_KEYDOWN, CN_KEYUP, CN_CHAR, CM_CHILDKEY, WM_KEYDOWN, WM_KEYUP, WM_CHAR});
      e->SetParent(parent);
      e->SetBounds(10, top, 100, 20);
      e->SetTabStop(true);
      e->OnEnter = [this, name](TObject*) { Log.Add(name + " OnEnter"); };
      e->OnExit = [this, name](TObject*) { Log.Add(name + " OnExit"); };
      e->OnKeyDown = [this, name](TObject*, uint16_t& Key, TShiftState) {
        Log.Add(name + " OnKeyDown " + std::to_string(Key));
      };
      // No shift is held when the tests press a letter, so pressing 'A' logs "OnKeyPress a": the
      // character is lower case while the key code stays 65.
      e->OnKeyPress = [this, name](TObject*, char32_t& Key) { Log.Add(name + " OnKeyPress " + char(Key)); };
      e->OnKeyUp = [this, name](TObject*, uint16_t& Key, TShiftState) {
        Log.Add(name + " OnKeyUp " + std::to_string(Key));
      };
      return e;
    };
    Edit1 = edit("edit1", Form.get(), 10);
    Edit2 = edit("edit2", Form.get(), 40);
    // The panel logs only CM_CHILDKEY and its focus events, so tabbing into edit3 inside it also
    // shows the panel being entered and left.
    Panel = new TWinProbe(Form.get(), &Log, "panel", {CM_CHILDKEY});
    Panel->SetParent(Form.get());
    Panel->SetBounds(150, 10, 200, 100);
    Panel->OnEnter = [this](TObject*) { Log.Add("panel OnEnter"); };
    Panel->OnExit = [this](TObject*) { Log.Add("panel OnExit"); };
    Edit3 = edit("edit3", Panel, 10);
    // Skip turns its tab stop off, so Tab passes over it, while the arrow keys can still reach it.
    Skip = edit("skip", Form.get(), 70);
    Skip->SetTabStop(false);
    Ok = new TTestButton(Form.get());
    Ok->SetParent(Form.get());
    Ok->SetBounds(10, 200, 75, 25);
    // The ampersand makes G this button's accelerator, which the dialog-character stage answers.
    Ok->SetCaption("&Go");
    // Default makes Enter click this button; Cancel below makes Escape click the other; both copy
    // their ModalResult into the form.
    Ok->Default = true;
    Ok->ModalResult = mrOk;
    Ok->OnClick = [this](TObject*) { Log.Add("ok Click"); };
    Cancel = new TTestButton(Form.get());
    Cancel->SetParent(Form.get());
    Cancel->SetBounds(100, 200, 75, 25);
    Cancel->Cancel = true;
    Cancel->ModalResult = mrCancel;
    Cancel->OnClick = [this](TObject*) { Log.Add("cancel Click"); };
    // The form is shown and edit1 focused before the log is cleared, so every test starts with the
    // focus on edit1 and an empty log.
    Form->Show();
    Form->SetActiveControl(Edit1);
    Pump();
    Log.Clear();
  }
  void TearDown() override {
    // The form goes first, while the base fixture is still set up, taking the controls it owns
    // with it.
    Form.reset();
    TVclTest::TearDown();
  }
  // Maps the window that has the system focus back to its framework control.
  TWinControl* Focused() { return FindControl(GetFocus()); }
  // Keeps only the focus lines, so the tab tests can ignore the key messages logged around them.
  Lines EnterExit() {
    Lines r;
    for (const String& l : Log.Lines)
      if (l.find(" OnEnter") != String::npos || l.find(" OnExit") != String::npos) r.push_back(l);
    return r;
  }

 public:
  TEventLog Log;
  std::unique_ptr<TFormProbe> Form;
  TWinProbe* Edit1 = nullptr;
  TWinProbe* Edit2 = nullptr;
  TWinProbe* Edit3 = nullptr;
  TWinProbe* Skip = nullptr;
  TWinProbe* Panel = nullptr;
  TTestButton* Ok = nullptr;
  TTestButton* Cancel = nullptr;
};

// The expected list is the whole pipeline: key-down passes the application hook, CN_KEYDOWN, the
// form's then the application's OnShortCut, CM_CHILDKEY from edit1 up to the form, then
// WM_KEYDOWN; the character passes CN_CHAR and the form's CM_DIALOGCHAR before WM_CHAR; key-up has
// no short-cut or child-key stage.
TEST_F(VclKeys, PipelineOrderForAKeyAndItsCharacter) {
  App->OnMessage = [this](TMSG& Msg, bool&) {
    if (Msg.message >= WM_KEYFIRST && Msg.message <= WM_KEYLAST) Log.Add("app OnMessage " + VclMsgName(Msg.message));
  };
  Form->OnShortCut = [this](TWMKey& Msg, bool&) { Log.Add("form OnShortCut " + std::to_string(Msg.CharCode)); };
  App->OnShortCut = [this](TWMKey& Msg, bool&) { Log.Add("app OnShortCut " + std::to_string(Msg.CharCode)); };
  // With KeyPreview the form's OnKeyDown, OnKeyPress and OnKeyUp run before the edit's own
  // handlers, as the expected lines show.
  Form->SetKeyPreview(true);
  Form->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) { Log.Add("form OnKeyDown " + std::to_string(Key)); };
  Form->OnKeyPress = [this](TObject*, char32_t& Key) { Log.Add(String("form OnKeyPress ") + char(Key)); };
  Form->OnKeyUp = [this](TObject*, uint16_t& Key, TShiftState) { Log.Add("form OnKeyUp " + std::to_string(Key)); };
  Press('A');
  EXPECT_EQ(Log.Lines, (Lines{
                           "app OnMessage WM_KEYDOWN",
                           "edit1 CN_KEYDOWN",
                           "form OnShortCut 65",
                           "app OnShortCut 65",
                           "edit1 CM_CHILDKEY",
                           "form CM_CHILDKEY",
                           "edit1 WM_KEYDOWN",
                           "form OnKeyDown 65",
                           "edit1 OnKeyDown 65",
                           "app OnMessage WM_CHAR",
                           "edit1 CN_CHAR",
                           "form CM_DIALOGCHAR",
                           "edit1 WM_CHAR",
                           "form OnKeyPress a",
                           "edit1 OnKeyPress a",
                           "app OnMessage WM_KEYUP",
                           "edit1 CN_KEYUP",
                           "edit1 WM_KEYUP",
                           "form OnKeyUp 65",
                           "edit1 OnKeyUp 65",
                       }));
}

// Each case takes the key at a single stage and checks which of edit1's lines remain; the key-up
// lines stay in every case because only key-down and its character are taken.
TEST_F(VclKeys, EachStageCanTakeTheKey) {
  struct TCase {
    const char* Name;
    std::function<void(VclKeys*)> Arrange;
    Lines Expected;  // lines of edit1 and of the handlers
  };
  // Only lines that begin with edit1, plus the marker "shortcut", are compared, so handlers that
  // log nothing leave no trace of their own.
  const std::vector<TCase> cases = {
      {"OnMessage",
       [](VclKeys* t) { t->App->OnMessage = [](TMSG& Msg, bool& Handled) { Handled = Msg.message == WM_KEYDOWN; }; },
       {"edit1 CN_KEYUP", "edit1 WM_KEYUP", "edit1 OnKeyUp 65"}},
      {"form OnShortCut",
       [](VclKeys* t) {
         // A handled form short-cut stops the key right after CN_KEYDOWN, and no character follows
         // it either.
         t->Form->OnShortCut = [t](TWMKey&, bool& Handled) {
           t->Log.Add("shortcut");
           Handled = true;
         };
       },
       {"edit1 CN_KEYDOWN", "shortcut", "edit1 CN_KEYUP", "edit1 WM_KEYUP", "edit1 OnKeyUp 65"}},
      {"CM_CHILDKEY",
       [](VclKeys* t) {
         t->Panel->Handlers.clear();
         // A nonzero Result from the form's CM_CHILDKEY stops the key after edit1's own
         // CM_CHILDKEY line, before WM_KEYDOWN.
         t->Form->Handlers[CM_CHILDKEY] = [](TMessage& m) {
           m.Result = 1;
           return true;
         };
       },
       {"edit1 CN_KEYDOWN", "edit1 CM_CHILDKEY", "edit1 CN_KEYUP", "edit1 WM_KEYUP", "edit1 OnKeyUp 65"}},
      {"preview OnKeyDown",
       [](VclKeys* t) {
         // Setting Key to zero in the preview handlers still lets WM_KEYDOWN and WM_CHAR reach
         // edit1, but edit1's own OnKeyDown and OnKeyPress no longer fire; OnKeyUp is left alone,
         // so its line remains.
         t->Form->SetKeyPreview(true);
         t->Form->OnKeyDown = [](TObject*, uint16_t& Key, TShiftState) { Key = 0; };
         t->Form->OnKeyPress = [](TObject*, char32_t& Key) { Key = 0; };
       },
       {"edit1 CN_KEYDOWN", "edit1 CM_CHILDKEY", "edit1 WM_KEYDOWN", "edit1 CN_CHAR", "edit1 WM_CHAR", "edit1 CN_KEYUP",
        "edit1 WM_KEYUP", "edit1 OnKeyUp 65"}},
  };
  // The cases share one fixture, so every stage a case may change is reset before each one is
  // arranged.
  for (const TCase& k : cases) {
    App->OnMessage = nullptr;
    Form->OnShortCut = nullptr;
    Form->Handlers.clear();
    Form->SetKeyPreview(false);
    Form->OnKeyDown = nullptr;
    Form->OnKeyPress = nullptr;
    k.Arrange(this);
    // Cleared after arranging, so the log holds only what this one key press produced.
    Log.Clear();
    Press('A');
    Lines got;
    for (const String& l : Log.Lines)
      if (l.rfind("edit1", 0) == 0 || l == "shortcut") got.push_back(l);
    EXPECT_EQ(got, k.Expected) << k.Name;
  }
}

// The order follows creation among the form's children: edit1, edit2, the panel with edit3, the
// skipped edit, then the two buttons, and it wraps around at the end.
TEST_F(VclKeys, TabOrderWithEnterAndExit) {
  Press(VK_TAB);
  EXPECT_EQ(Focused(), Edit2);
  EXPECT_EQ(EnterExit(), (Lines{"edit1 OnExit", "edit2 OnEnter"}));
  Log.Clear();
  Press(VK_TAB);
  EXPECT_EQ(Focused(), Edit3);
  // Moving into a control inside the panel enters the panel before the control itself.
  EXPECT_EQ(EnterExit(), (Lines{"edit2 OnExit", "panel OnEnter", "edit3 OnEnter"}));
  Log.Clear();
  Press(VK_TAB);  // "skip" has no tab stop
  EXPECT_EQ(Focused(), Ok);
  // The buttons have no OnEnter handlers, so leaving edit3 shows only the exits of edit3 and its
  // panel.
  EXPECT_EQ(EnterExit(), (Lines{"edit3 OnExit", "panel OnExit"}));
  Press(VK_TAB);
  EXPECT_EQ(Focused(), Cancel);
  Press(VK_TAB);
  EXPECT_EQ(Focused(), Edit1);
  // Shift+Tab goes backwards, so from edit1 it wraps around to the last button.
  Press(VK_TAB, hkShift);
  EXPECT_EQ(Focused(), Cancel);
  // Tab order and the controls that cannot take the focus.
  Edit2->SetTabOrder(0);
  // Edit2 now comes first in the tab order and edit1 cannot take the focus, so Tab from the cancel
  // button wraps around to edit2.
  Edit1->SetEnabled(false);
  Press(VK_TAB);
  EXPECT_EQ(Focused(), Edit2);
  EXPECT_EQ(Edit2->TabOrder(), 0);
  // The form's and the screen's active control both follow the focus that the key moved.
  EXPECT_EQ(Form->ActiveControl(), Edit2);
  EXPECT_EQ(Screen->ActiveControl(), Edit2);
  Log.Clear();
  // Arrows move among the siblings (tab stops or not).
  Press(VK_DOWN);
  EXPECT_EQ(Focused(), Panel);
}

TEST_F(VclKeys, EnterAndEscapeReachTheDefaultAndCancelButtons) {
  // The default button is clicked although edit1 has the focus, and its ModalResult lands in the
  // form.
  Press(VK_RETURN);
  EXPECT_EQ(Log.Starting("ok"), Lines{"ok Click"});
  EXPECT_EQ(Form->ModalResult(), mrOk);
  Log.Clear();
  Press(VK_ESCAPE);
  EXPECT_EQ(Log.Starting("cancel"), Lines{"cancel Click"});
  EXPECT_EQ(Form->ModalResult(), mrCancel);
  EXPECT_TRUE(Log.Containing("WM_KEYDOWN").empty()) << "dialog keys do not reach the control";
  // A control that claims the key gets it instead, either way of claiming.
  struct TClaim {
    uint32_t Msg;
    LRESULT Answer;
  };
  for (TClaim claim : {TClaim{CM_WANTSPECIALKEY, 1}, TClaim{WM_GETDLGCODE, DLGC_WANTALLKEYS}}) {
    // Cleared on each pass, so only the current way of claiming is in force.
    Edit1->Handlers.clear();
    Edit1->Handlers[claim.Msg] = [claim](TMessage& m) {
      m.Result = claim.Answer;
      return true;
    };
    Log.Clear();
    Press(VK_RETURN);
    EXPECT_TRUE(Log.Starting("ok").empty()) << VclMsgName(claim.Msg);
    // 13 is the key code of VK_RETURN, which now reaches edit1 as an ordinary key.
    EXPECT_EQ(Log.Starting("edit1 OnKeyDown"), Lines{"edit1 OnKeyDown 13"}) << VclMsgName(claim.Msg);
  }
  // Tab claimed with DLGC_WANTTAB stays in the control.
  Edit1->Handlers.clear();
  Edit1->Handlers[WM_GETDLGCODE] = [](TMessage& m) {
    // DLGC_WANTTAB claims only Tab, which then reaches edit1 as key 9 instead of moving the focus.
    m.Result = DLGC_WANTTAB;
    return true;
  };
  Log.Clear();
  Press(VK_TAB);
  EXPECT_EQ(Focused(), Edit1);
  EXPECT_EQ(Log.Starting("edit1 OnKeyDown"), Lines{"edit1 OnKeyDown 9"});
}

// The in-place edit of a label holds the focus under its control: Enter and
// Escape end the edit (with or without the text) and press no button.
TEST_F(VclKeys, EnterAndEscapeEndALabelEditInsteadOfPressingTheButtons) {
  // The views are owned by the form, so they are freed with it in TearDown.
  auto* tree = new TTreeView(Form.get());
  tree->SetParent(Form.get());
  tree->SetBounds(150, 120, 120, 60);
  TTreeNode* node = tree->Items()->Add(nullptr, "node");
  auto* list = new TListView(Form.get());
  list->SetParent(Form.get());
  list->SetBounds(280, 120, 100, 60);
  TListItem* item = list->Items()->Add();
  item->SetCaption("item");
  struct TView {
    const char* What;
    std::function<bool()> Start;
    std::function<String()> Text;
  };
  // Start begins the in-place edit and reports whether it began; Text reads the committed caption
  // or text of the node or item.
  const TView views[] = {{"tree", [&] { return node->EditText(); }, [&] { return node->Text(); }},
                         {"list", [&] { return item->EditCaption(); }, [&] { return item->Caption(); }}};
  // The counter makes each typed text unique, so a commit left over from an earlier pass cannot
  // satisfy a later check.
  int32_t n = 0;
  for (const TView& v : views) {
    for (uint32_t key : {VK_RETURN, VK_ESCAPE}) {
      SCOPED_TRACE(String(v.What) + (key == VK_RETURN ? " enter" : " escape"));
      const String before = v.Text(), typed = "typed" + std::to_string(++n);
      // Reset before each pass, so a button that was pressed would leave mrOk or mrCancel behind.
      Form->SetModalResult(mrNone);
      ASSERT_TRUE(v.Start());
      // Once the edit has started, the focus is in the in-place editor, so the text is typed
      // straight into that window.
      SetWindowText(GetFocus(), typed.c_str());
      Log.Clear();
      Press(key);
      Pump();
      // Enter commits the typed text, while Escape restores the text the node or item had before.
      EXPECT_EQ(v.Text(), key == VK_RETURN ? typed : before);
      EXPECT_TRUE(Log.Starting("ok").empty());
      EXPECT_TRUE(Log.Starting("cancel").empty());
      EXPECT_EQ(Form->ModalResult(), mrNone);
    }
  }
}

TEST_F(VclKeys, AcceleratorsThroughDialogChar) {
  // Plain G reaches the dialog-character stage while edit1 has the focus and clicks the button
  // captioned "&Go", and edit1 sees no character.
  Press('G');
  EXPECT_EQ(Log.Starting("ok"), Lines{"ok Click"});
  EXPECT_TRUE(Log.Starting("edit1 OnKeyPress").empty());
  Log.Clear();
  Press('G', hkAlt);
  EXPECT_EQ(Log.Starting("ok"), Lines{"ok Click"});
  // A control that wants characters keeps the plain letter.
  Edit1->Handlers[WM_GETDLGCODE] = [](TMessage& m) {
    m.Result = DLGC_WANTCHARS;
    return true;
  };
  Log.Clear();
  Press('G');
  EXPECT_TRUE(Log.Starting("ok").empty());
  EXPECT_EQ(Log.Starting("edit1 OnKeyPress"), Lines{"edit1 OnKeyPress g"});
}

TEST_F(VclKeys, ApplicationAndMainFormShortCutsFromAnotherForm) {
  TForm* main = nullptr;
  // The first form created through the application becomes its main form, which the assertion
  // checks.
  App->CreateForm(main);
  ASSERT_EQ(App->MainForm(), main);
  main->SetBounds(500, 100, 200, 100);
  main->Show();
  Lines seen;  // the letters (the Ctrl key itself is asked about too)
  main->OnShortCut = [&](TWMKey& Msg, bool& Handled) {
    if (Msg.CharCode >= 'A') seen.push_back("main " + std::to_string(Msg.CharCode));
    // Only Ctrl+S is taken by the main form; Ctrl+Q below stays unhandled, so the application hook
    // is still asked about it.
    Handled = Msg.CharCode == 'S';
  };
  App->OnShortCut = [&](TWMKey& Msg, bool&) {
    if (Msg.CharCode >= 'A') seen.push_back("app " + std::to_string(Msg.CharCode));
  };
  Form->OnShortCut = [&](TWMKey& Msg, bool&) {
    if (Msg.CharCode >= 'A') seen.push_back("form " + std::to_string(Msg.CharCode));
  };
  Form->Show();
  Form->SetActiveControl(Edit1);
  Form->SetFocus();
  Pump();
  ASSERT_EQ(Focused(), Edit1);
  Press('S', hkCtrl);
  // 83 is 'S': the active form is asked first, then the application, then the main form, which
  // takes the key.
  EXPECT_EQ(seen, (Lines{"form 83", "app 83", "main 83"}));
  EXPECT_TRUE(Log.Starting("edit1 OnKeyDown 83").empty()) << "taken as a short-cut";
  // The main form's own keys ask it once.
  seen.clear();
  main->SetFocus();
  Pump();
  // With the main form active, Ctrl+Q (81) asks the main form once and then the application,
  // instead of asking the main form a second time as the main form.
  Press('Q', hkCtrl);
  EXPECT_EQ(seen, (Lines{"main 81", "app 81"}));
}

}  // namespace
