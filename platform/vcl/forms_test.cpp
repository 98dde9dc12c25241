/*
 * Tests for forms and the application object: modal loops, close actions, deferred release,
 * activation, monitors, exception routing and the message loop's hooks. The VclModal fixture shows
 * an owner form with a focused edit before each test, and TDialog writes each of its events to a
 * shared TEventLog so tests can compare the exact order. A test drives a modal loop by queueing
 * callbacks with H().QueueIdleAction before calling ShowModal; they run in queue order from inside
 * whichever loop is pumping, so they can check state mid-loop and press keys or click to end it.
 * TComponentRef is used throughout to see whether a form has been freed without touching it.
 */
#include "platform/vcl/forms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/gui/backend.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/threads.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/vcl_probes_testing.h"
#include "platform/vcl/vcl_testing.h"

namespace {

using Lines = std::vector<String>;

// A dialog with an edit, OK (default) and Cancel buttons; its events go to
// the log.
class TDialog : public TForm {
 public:
  // Edit has a tab stop so it can take the focus. Ok is the default button with mrOk, so Enter
  // ends a modal loop with mrOk. Cancel has its Cancel flag set with mrCancel, so Escape ends it
  // with mrCancel.
  TDialog(TComponent* AOwner, TEventLog* Log) : TForm(AOwner), FLog(Log) {
    SetBorderStyle(TBorderStyle::bsDialog);
    SetPosition(TPosition::poScreenCenter);
    SetBounds(0, 0, 240, 120);
    Edit = new TCustomControl(this);
    Edit->SetParent(this);
    Edit->SetBounds(10, 10, 100, 20);
    Edit->SetTabStop(true);
    Ok = new TTestButton(this);
    Ok->SetParent(this);
    Ok->SetBounds(10, 60, 75, 25);
    Ok->Default = true;
    Ok->ModalResult = mrOk;
    Cancel = new TTestButton(this);
    Cancel->SetParent(this);
    Cancel->SetBounds(100, 60, 75, 25);
    Cancel->Cancel = true;
    Cancel->ModalResult = mrCancel;
    // Events are bound after the stored property values, then OnCreate.
    OnShow = [this](TObject*) { FLog->Add("dialog OnShow"); };
    OnHide = [this](TObject*) { FLog->Add("dialog OnHide"); };
    OnActivate = [this](TObject*) { FLog->Add("dialog OnActivate"); };
    OnDeactivate = [this](TObject*) { FLog->Add("dialog OnDeactivate"); };
    // AllowClose decides here whether a close request goes on to OnClose.
    OnCloseQuery = [this](TObject*, bool& CanClose) {
      FLog->Add("dialog OnCloseQuery");
      CanClose = AllowClose;
    };
    // CloseAction is written to Action, so a test picks caNone, caHide, caMinimize or caFree by
    // setting the field before closing.
    OnClose = [this](TObject*, TCloseAction& Action) {
      FLog->Add("dialog OnClose");
      Action = CloseAction;
    };
    OnCreate = [this](TObject*) { FLog->Add("dialog OnCreate"); };
    // OnCreate fires from AfterConstruction, so it must come after the handler is bound. The first
    // modal test expects "dialog OnCreate" as the only line after construction.
    AfterConstruction();
  }

  // WM_TIMER goes to OnTimer when one is set, so a test can react to a SetTimer on the dialog's
  // own handle; otherwise the form's normal dispatch runs.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == WM_TIMER && OnTimer) {
      OnTimer();
      return;
    }
    TForm::Dispatch(Message);
  }

  TCustomControl* Edit;
  TTestButton* Ok;
  TTestButton* Cancel;
  // Public knobs read by the handlers above at the moment of each close attempt, so tests may
  // change them between attempts.
  bool AllowClose = true;
  TCloseAction CloseAction = TCloseAction::caHide;
  std::function<void()> OnTimer;

 private:
  TEventLog* FLog;
};

class VclModal : public TVclTest {
 public:
  // The popup class is registered only when GetClassInfo does not find it, because SetUp runs once
  // per test. The owner is shown and pumped until its edit holds the focus, and the log is
  // cleared, so each test sees only its own events.
  void SetUp() override {
    TVclTest::SetUp();
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "V1PopupClass";
    WNDCLASS existing;
    if (!GetClassInfo(nullptr, wc.lpszClassName, &existing)) RegisterClass(wc);
    Owner = std::make_unique<TForm>(nullptr);
    Owner->SetBounds(10, 10, 500, 400);
    OwnerEdit = new TCustomControl(Owner.get());
    OwnerEdit->SetParent(Owner.get());
    OwnerEdit->SetTabStop(true);
    Owner->OnActivate = [this](TObject*) { Log.Add("owner OnActivate"); };
    Owner->OnDeactivate = [this](TObject*) { Log.Add("owner OnDeactivate"); };
    Owner->Show();
    Pump();
    ASSERT_TRUE(OwnerEdit->Focused());
    Log.Clear();
  }
  // The owner form is freed before the base teardown runs.
  void TearDown() override {
    Owner.reset();
    TVclTest::TearDown();
  }

  TEventLog Log;
  std::unique_ptr<TForm> Owner;
  TCustomControl* OwnerEdit = nullptr;
};

// ShowModal disables the owner, activates the dialog and sets fsModal. It shows the default cursor
// during the loop even though the test set crHourGlass before, then restores the hourglass on
// return.
TEST_F(VclModal, ShowModalDisablesRestoresAndReturnsTheResult) {
  auto dlg = std::make_unique<TDialog>(nullptr, &Log);
  EXPECT_EQ(Log.Lines, Lines{"dialog OnCreate"});
  Log.Clear();
  Screen->SetCursor(crHourGlass);
  HWND late = nullptr;
  // Checks run from inside the loop. Enter then presses the default Ok button, so ShowModal
  // returns mrOk.
  H().QueueIdleAction([&] {
    EXPECT_FALSE(IsWindowEnabled(Owner->Handle()));
    EXPECT_TRUE(IsWindowEnabled(dlg->Handle()));
    EXPECT_EQ(GetActiveWindow(), dlg->Handle());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_TRUE(dlg->FormState().Contains(TFormStateItem::fsModal));
    EXPECT_EQ(Screen->ActiveForm(), dlg.get());
    // A popup made during the loop is left alone.
    late = CreateWindowEx(WS_EX_TOOLWINDOW, "V1PopupClass", "", WS_POPUP, 600, 600, 50, 50, nullptr, nullptr, nullptr,
                          nullptr);
    ShowWindow(late, SW_SHOWNA);
    H().PressKey(VK_RETURN);
  });
  EXPECT_EQ(dlg->ShowModal(), mrOk);
  // The close runs OnCloseQuery, then OnClose, then deactivation and OnHide, in that order.
  EXPECT_EQ(Log.Lines, (Lines{"dialog OnShow", "dialog OnActivate", "dialog OnCloseQuery", "dialog OnClose",
                              "dialog OnDeactivate", "dialog OnHide"}));
  EXPECT_TRUE(IsWindowEnabled(Owner->Handle()));
  EXPECT_TRUE(IsWindowEnabled(late));
  DestroyWindow(late);
  EXPECT_FALSE(dlg->Visible());
  EXPECT_FALSE(IsWindowVisible(dlg->Handle()));
  EXPECT_FALSE(dlg->FormState().Contains(TFormStateItem::fsModal));
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  // Activation and focus go back to the owner and its edit as they were before the dialog.
  EXPECT_EQ(GetActiveWindow(), Owner->Handle());
  EXPECT_TRUE(OwnerEdit->Focused());
  // The cursor is reset so later tests start from crDefault.
  Screen->SetCursor(crDefault);
}

// ShowModal throws EInvalidOperation for a form that is already visible, one that is disabled, and
// one already in its own modal loop. The nested attempt runs inside the outer loop;
// SetModalResult(mrAbort) then ends that loop with mrAbort.
TEST_F(VclModal, ShowModalRefusesVisibleDisabledOrModalForms) {
  TDialog visible(nullptr, &Log);
  visible.Show();
  EXPECT_THROW(visible.ShowModal(), EInvalidOperation);
  TDialog disabled(nullptr, &Log);
  disabled.SetEnabled(false);
  EXPECT_THROW(disabled.ShowModal(), EInvalidOperation);
  TDialog modal(nullptr, &Log);
  bool refused = false;
  H().QueueIdleAction([&] {
    try {
      modal.ShowModal();
    } catch (const EInvalidOperation&) {
      refused = true;
    }
    modal.SetModalResult(mrAbort);
  });
  EXPECT_EQ(modal.ShowModal(), mrAbort);
  EXPECT_TRUE(refused);
}

// Three attempts: the first Enter is refused by OnCloseQuery and leaves ModalResult at mrNone. The
// second passes OnCloseQuery, but caNone keeps the form open. The third uses Close, which on a
// modal form ends the loop with mrCancel.
TEST_F(VclModal, CloseQueryAndCloseActionsCanKeepTheDialogOpen) {
  TDialog dlg(nullptr, &Log);
  dlg.AllowClose = false;
  H().QueueIdleAction([&] { H().PressKey(VK_RETURN); });  // refused by OnCloseQuery
  H().QueueIdleAction([&] {
    EXPECT_TRUE(dlg.Visible());
    EXPECT_EQ(dlg.ModalResult(), mrNone);
    dlg.AllowClose = true;
    dlg.CloseAction = TCloseAction::caNone;
    H().PressKey(VK_RETURN);  // kept by OnClose
  });
  H().QueueIdleAction([&] {
    EXPECT_TRUE(dlg.Visible());
    dlg.CloseAction = TCloseAction::caHide;
    dlg.Close();  // on a modal form: only mrCancel
  });
  EXPECT_EQ(dlg.ShowModal(), mrCancel);
  // Starting matches by prefix, so "dialog OnClose" also counts the OnCloseQuery lines. With 3
  // queries and 5 prefixed lines, 5 - 3 = 2 real OnClose calls, because the refused first attempt
  // never reached OnClose.
  EXPECT_EQ(Log.Starting("dialog OnCloseQuery").size(), 3u);
  EXPECT_EQ(Log.Starting("dialog OnClose").size() - Log.Starting("dialog OnCloseQuery").size(), 2u);
}

// A timer firing inside the dialog's loop opens a message box, which runs a nested modal loop.
// Closing it must re-enable the outer dialog but keep the owner disabled until the outer loop
// ends.
TEST_F(VclModal, TimerInsideTheLoopOpensANestedModalBox) {
  TDialog dlg(nullptr, &Log);
  Lines trace;
  int32_t answer = 0;
  dlg.OnTimer = [&] {
    // The timer is killed first, so it fires only once while the nested box is open.
    KillTimer(dlg.Handle(), 1);
    trace.push_back("timer");
    answer = App->MessageBox("Go on?", "Question", MB_YESNO | MB_ICONQUESTION);
    trace.push_back("answered " + std::to_string(answer));
  };
  // The scripted box is a real modal form with Yes (default) and No.
  QueueAnswer([&](const String& Text, uint32_t Flags) {
    EXPECT_EQ(Text, "Go on?");
    EXPECT_EQ(Flags & MB_TYPEMASK, MB_YESNO);
    TDialog box(nullptr, &Log);
    box.Ok->ModalResult = mrYes;
    box.Cancel->ModalResult = mrNo;
    trace.push_back("box shown");
    const TModalResult r = box.ShowModal();
    return r == mrYes ? IDYES : IDNO;
  });
  H().QueueIdleAction([&] {
    SetTimer(dlg.Handle(), 1, 100, nullptr);
    // Advancing the test clock by 150 ms passes the 100 ms interval, so the loop delivers WM_TIMER
    // to Dispatch above.
    Clock().Advance(150);  // the timer is due: the loop fires it
  });
  H().QueueIdleAction([&] {
    // Inside the nested loop: both the owner and the outer dialog are disabled.
    EXPECT_FALSE(IsWindowEnabled(dlg.Handle()));
    EXPECT_FALSE(IsWindowEnabled(Owner->Handle()));
    // Enter picks the default button, Yes.
    H().PressKey(VK_RETURN);
  });
  H().QueueIdleAction([&] {
    EXPECT_TRUE(IsWindowEnabled(dlg.Handle()));
    EXPECT_FALSE(IsWindowEnabled(Owner->Handle()));
    EXPECT_EQ(GetActiveWindow(), dlg.Handle());
    // Back in the outer loop; Escape ends it through Cancel.
    H().PressKey(VK_ESCAPE);
  });
  EXPECT_EQ(dlg.ShowModal(), mrCancel);
  // IDYES has the value 6 in the Windows headers, hence "answered 6".
  EXPECT_EQ(trace, (Lines{"timer", "box shown", "answered 6"}));
  EXPECT_EQ(answer, IDYES);
  EXPECT_TRUE(IsWindowEnabled(Owner->Handle()));
  // Zero pending actions shows that every queued step ran, and that none was left behind in a loop
  // that ended early.
  EXPECT_EQ(H().PendingIdleActions(), 0u);
}

TEST_F(VclModal, ReleaseFromAHandlerWaitsForTheHandlerAndTheLoop) {
  // A modeless form releasing itself from its own click.
  auto* modeless = new TDialog(nullptr, &Log);
  // The ref reports whether the form still exists once it has been freed.
  TComponentRef<TForm> ref(modeless);
  bool aliveInHandler = false;
  modeless->Ok->OnClick = [&](TObject*) {
    modeless->Release();
    // Release defers the free, so the form is still alive while its own click handler runs. By the
    // time ClickAt returns it is gone.
    aliveInHandler = ref.Assigned();
  };
  modeless->Show();
  ClickAt(modeless->Ok, 5, 5);
  EXPECT_TRUE(aliveInHandler);
  EXPECT_FALSE(ref.Assigned());

  // Released, then pumping inside its own handler: it stays until the
  // handler has returned.
  auto* pumping = new TDialog(nullptr, &Log);
  TComponentRef<TForm> pumpingRef(pumping);
  bool aliveAfterPump = false;
  // ProcessMessages inside the handler must not free a form released by that same handler, so the
  // form can still be used after the pump. The next Pump frees it.
  pumping->Ok->OnClick = [&](TObject*) {
    pumping->Release();
    App->ProcessMessages();
    aliveAfterPump = pumpingRef.Assigned();
    pumping->SetCaption("still usable");
  };
  pumping->Show();
  ClickAt(pumping->Ok, 5, 5);
  EXPECT_TRUE(aliveAfterPump);
  Pump();
  EXPECT_FALSE(pumpingRef.Assigned());

  // A modal one: the loop ends, the form survives ShowModal's return and goes
  // with the next message.
  auto* modal = new TDialog(nullptr, &Log);
  TComponentRef<TForm> modalRef(modal);
  // With mrNone on Cancel, the click ends the loop only through Release, and ShowModal returns
  // mrCancel. The form is hidden but survives ShowModal's return, and is freed on the next Pump.
  modal->Cancel->ModalResult = mrNone;
  modal->Cancel->OnClick = [&](TObject*) { modal->Release(); };
  H().QueueIdleAction([&] {
    TPoint p = At(modal->Cancel, 5, 5);
    H().Click(p.X, p.Y);
  });
  EXPECT_EQ(modal->ShowModal(), mrCancel);
  ASSERT_TRUE(modalRef.Assigned());
  EXPECT_FALSE(modal->Visible());
  Pump();
  EXPECT_FALSE(modalRef.Assigned());
  // caFree does the same.
  auto* freed = new TDialog(nullptr, &Log);
  TComponentRef<TForm> freedRef(freed);
  // A caFree close acts like Release: ShowModal returns mrOk with the form still alive, and the
  // following Pump frees it.
  freed->CloseAction = TCloseAction::caFree;
  H().QueueIdleAction([&] { H().PressKey(VK_RETURN); });
  EXPECT_EQ(freed->ShowModal(), mrOk);
  EXPECT_TRUE(freedRef.Assigned());
  Pump();
  EXPECT_FALSE(freedRef.Assigned());
}

// Terminate ends the modal loop with mrCancel without asking OnCloseQuery, and the owner is
// enabled again afterwards.
TEST_F(VclModal, TerminateEndsTheLoopWithCancel) {
  TDialog dlg(nullptr, &Log);
  H().QueueIdleAction([&] { App->Terminate(); });
  EXPECT_EQ(dlg.ShowModal(), mrCancel);
  EXPECT_TRUE(App->Terminated());
  EXPECT_TRUE(Log.Starting("dialog OnCloseQuery").empty());
  EXPECT_TRUE(IsWindowEnabled(Owner->Handle()));
}

// The application is asked to end from Terminate until a loop that took
// the quit goes on to another message (a loop of the program's own that
// ignores it); Terminated stays.
TEST_F(VclModal, TerminatingEndsWhenALoopGoesOnPastTheQuit) {
  // The probe is posted before Terminate, so it sits ahead of the quit in the queue and sees
  // Terminating true. Once the quit has been taken, a later probe is handled by a loop going on
  // past it, which clears Terminating while Terminated stays set.
  constexpr uint32_t kProbe = WM_APP + 7;
  std::vector<bool> seen;
  App->OnMessage = [&](TMSG& Msg, bool&) {
    if (Msg.message == kProbe) seen.push_back(App->Terminating());
  };
  Pump();
  EXPECT_FALSE(App->Terminating());
  PostMessage(App->Handle(), kProbe, 0, 0);
  App->Terminate();
  EXPECT_TRUE(App->Terminating());
  Pump();
  EXPECT_EQ(seen, std::vector<bool>{true}) << "ahead of the quit";
  EXPECT_TRUE(App->Terminated());
  EXPECT_TRUE(App->Terminating()) << "the quit taken, nothing handled since";
  PostMessage(App->Handle(), kProbe, 0, 0);
  Pump();
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_FALSE(App->Terminating());
  EXPECT_TRUE(App->Terminated());
  App->OnMessage = nullptr;
}

// ---- Forms -------------------------------------------------------------------------------

class VclForms : public TVclTest {};

// Each case sends WM_CLOSE straight to a shown form. caNone and caMinimize keep it visible
// (minimised for caMinimize), caHide hides it, and caFree frees it. Surviving forms are deleted
// here.
TEST_F(VclForms, CloseActions) {
  TEventLog log;
  struct TCase {
    TCloseAction Action;
    bool Visible;
    bool Alive;
  };
  for (TCase k : {TCase{TCloseAction::caNone, true, true}, TCase{TCloseAction::caHide, false, true},
                  TCase{TCloseAction::caMinimize, true, true}, TCase{TCloseAction::caFree, false, false}}) {
    auto* f = new TDialog(nullptr, &log);
    TComponentRef<TForm> ref(f);
    f->CloseAction = k.Action;
    f->Show();
    Pump();
    SendMessage(f->Handle(), WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(ref.Assigned(), k.Alive) << int(k.Action);
    if (ref) {
      EXPECT_EQ(f->Visible(), k.Visible) << int(k.Action);
      if (k.Action == TCloseAction::caMinimize) {
        EXPECT_TRUE(IsIconic(f->Handle()));
      }
      delete f;
    }
  }
  // OnCloseQuery can refuse.
  TDialog f(nullptr, &log);
  f.AllowClose = false;
  f.Show();
  f.Close();
  EXPECT_TRUE(f.Visible());
}

// A form freed by its own handler (deleted there and then, not released):
// the call that fired it touches nothing of it after (ASan), and another
// form shows, paints and closes as before.
TEST_F(VclForms, AFormFreedByItsOwnHandlerEndsTheCallThere) {
  struct TCase {
    const char* What;
    bool ShownFirst;
    std::function<void(TForm*, std::function<void()> Free)> Arm;
    std::function<void(TForm*)> Act;
  };
  const TCase cases[] = {
      {"OnShow of Show", false, [](TForm* f, std::function<void()> Free) { f->OnShow = [Free](TObject*) { Free(); }; },
       [](TForm* f) { f->Show(); }},
      {"OnCloseQuery of Close", true,
       [](TForm* f, std::function<void()> Free) { f->OnCloseQuery = [Free](TObject*, bool&) { Free(); }; },
       [](TForm* f) { f->Close(); }},
      {"OnClose of Close", true,
       [](TForm* f, std::function<void()> Free) { f->OnClose = [Free](TObject*, TCloseAction&) { Free(); }; },
       [](TForm* f) { f->Close(); }},
      {"OnPaint", true, [](TForm* f, std::function<void()> Free) { f->OnPaint = [Free](TObject*) { Free(); }; },
       [this](TForm* f) {
         // The paint arrives only through the pump, so OnPaint fires from the message loop rather
         // than from Invalidate.
         f->Invalidate();
         Pump();
       }},
  };
  for (const TCase& c : cases) {
    auto* f = new TForm(nullptr);
    f->SetBorderStyle(TBorderStyle::bsNone);
    f->SetBounds(30, 30, 120, 80);
    if (c.ShownFirst) {
      f->Show();
      Pump();
    }
    TComponentRef<TForm> ref(f);
    int32_t frees = 0;
    c.Arm(f, [&] {
      if (!ref) return;
      ++frees;
      delete ref.Get();
    });
    c.Act(f);
    Pump();
    EXPECT_EQ(frees, 1) << c.What;
    EXPECT_FALSE(ref) << c.What;
    TForm other(nullptr);
    other.SetBorderStyle(TBorderStyle::bsNone);
    other.SetBounds(60, 60, 50, 50);
    other.SetColor(clRed);
    other.Show();
    Pump();
    std::unique_ptr<TBitmap> shot = WindowPixels(other.Handle(), false);
    // The pixel at (25,25) is the centre of the 50x50 red form.
    ASSERT_NE(shot, nullptr) << c.What;
    EXPECT_EQ(shot->Canvas()->Pixels(25, 25), clRed) << c.What;
    other.Close();
    EXPECT_FALSE(other.Visible()) << c.What;
  }
}

// The first form made by CreateForm becomes MainForm. Closing the second form only hides it, while
// closing the main form terminates the application, so Run returns.
TEST_F(VclForms, ClosingTheMainFormEndsTheApplication) {
  TForm* main = nullptr;
  App->CreateForm(main);
  TForm* second = nullptr;
  App->CreateForm(second);
  EXPECT_EQ(App->MainForm(), main);
  H().QueueIdleAction([&] {
    second->Close();  // hidden only
    main->Close();
  });
  App->Run();
  EXPECT_TRUE(App->Terminated());
  EXPECT_FALSE(second->Visible());
}

// Clicking back on a shows the full handover: each form's activation is followed by its edit's
// OnEnter, and the other form's OnDeactivate comes before the new form's OnActivate.
TEST_F(VclForms, ActivationMovesBetweenFormsWithEnterAndExit) {
  TEventLog log;
  TForm a(nullptr), b(nullptr);
  for (TForm* f : {&a, &b}) {
    const String n = f == &a ? "a" : "b";
    f->SetBounds(f == &a ? 0 : 400, 0, 300, 200);
    auto* e = new TCustomControl(f);
    e->SetParent(f);
    e->SetTabStop(true);
    e->OnEnter = [&log, n](TObject*) { log.Add(n + " edit OnEnter"); };
    e->OnExit = [&log, n](TObject*) { log.Add(n + " edit OnExit"); };
    f->OnActivate = [&log, n](TObject*) { log.Add(n + " OnActivate"); };
    f->OnDeactivate = [&log, n](TObject*) { log.Add(n + " OnDeactivate"); };
  }
  a.Show();
  Pump();
  b.Show();
  Pump();
  ClickAt(&a, 250, 150);  // a click on the form activates it
  EXPECT_EQ(log.Lines, (Lines{"a OnActivate", "a edit OnEnter", "a OnDeactivate", "b OnActivate", "b edit OnEnter",
                              "b OnDeactivate", "a OnActivate"}));
  EXPECT_EQ(Screen->ActiveForm(), &a);
}

// The desktop rect is the union of both monitors: x 0..1800 and y 0..800. A form at x 1100 lies on
// the second monitor, and a point at x 5000 is on no monitor, so mdNull returns nullptr.
TEST_F(VclForms, MonitorsAndPlacement) {
  H().SetMonitors({TMonitorDesc{TRect{0, 0, 1000, 800}, TRect{0, 0, 1000, 760}, "\\\\.\\DISPLAY1"},
                   TMonitorDesc{TRect{1000, 0, 1800, 600}, TRect{1000, 0, 1800, 600}, "\\\\.\\DISPLAY2"}});
  WinMonitorsChanged();
  ASSERT_EQ(Screen->MonitorCount(), 2);
  TMonitor* primary = Screen->Monitors(0);
  TMonitor* second = Screen->Monitors(1);
  EXPECT_TRUE(primary->Primary());
  EXPECT_FALSE(second->Primary());
  EXPECT_EQ(second->BoundsRect(), (TRect{1000, 0, 1800, 600}));
  EXPECT_EQ(primary->WorkareaRect(), (TRect{0, 0, 1000, 760}));
  EXPECT_EQ(Screen->MonitorFromPoint(TPoint{1500, 10}), second);
  EXPECT_EQ(Screen->MonitorFromPoint(TPoint{5000, 10}, TMonitorDefaultTo::mdNull), nullptr);
  EXPECT_EQ(Screen->DesktopRect(), (TRect{0, 0, 1800, 800}));
  TForm form(nullptr);
  form.SetBounds(1100, 100, 200, 100);
  form.Show();
  EXPECT_EQ(form.Monitor(), second);
  TForm centred(nullptr);
  centred.SetBorderStyle(TBorderStyle::bsDialog);
  centred.SetBounds(0, 0, 200, 100);
  centred.SetPosition(TPosition::poScreenCenter);
  centred.SetDefaultMonitor(TDefaultMonitor::dmPrimary);
  centred.Show();
  // Centring on the primary monitor uses its full bounds, not its work area: (1000-200)/2 = 400
  // and (800-100)/2 = 350.
  EXPECT_EQ(centred.BoundsRect(), Bounds(400, 350, 200, 100));
}

// ---- Application ---------------------------------------------------------------------------

class VclApplication : public TVclTest {};

// Without a main form Run returns at once and leaves Terminated false.
TEST_F(VclApplication, RunReturnsAtOnceWithoutAMainForm) {
  App->Run();
  EXPECT_FALSE(App->Terminated());
}

// ProcessMessages called inside a click handler delivers, in order: the call queued from another
// thread, the posted WM_USER+1 (1025, logged as msg1025), and the timer that is due after 60 ms on
// a 50 ms interval. It also paints the invalidated probe and frees the form released in the
// handler.
TEST_F(VclApplication, ProcessMessagesInsideAHandler) {
  TEventLog log;
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* probe = new TWinProbe(&form, &log, "probe", {WM_USER + 1, WM_TIMER});
  probe->SetParent(&form);
  probe->SetBounds(10, 10, 100, 50);
  auto* button = new TTestButton(&form);
  button->SetParent(&form);
  button->SetBounds(10, 100, 75, 25);
  auto* doomed = new TForm(nullptr);
  TComponentRef<TForm> doomedRef(doomed);
  form.Show();
  Pump();
  Lines inHandler;
  button->OnClick = [&](TObject*) {
    PostMessage(probe->Handle(), WM_USER + 1, 0, 0);
    SetTimer(probe->Handle(), 5, 50, nullptr);
    Clock().Advance(60);
    probe->Invalidate();
    const int32_t paintsBefore = probe->Paints;
    doomed->Release();
    std::thread worker([&] { TThread::Queue(nullptr, [&] { log.Add("queued"); }); });
    worker.join();
    App->ProcessMessages();
    KillTimer(probe->Handle(), 5);
    inHandler = log.Lines;
    inHandler.push_back(probe->Paints > paintsBefore ? "painted" : "not painted");
    inHandler.push_back(doomedRef.Assigned() ? "doomed alive" : "doomed gone");
  };
  ClickAt(button, 5, 5);
  EXPECT_EQ(inHandler, (Lines{"queued", "probe msg1025", "probe WM_TIMER", "painted", "doomed gone"}));
}

// A task that handles its messages between steps never waits, so the
// display's queued input and the pixels painted meanwhile must go through
// ProcessMessages itself.
TEST_F(VclApplication, ProcessMessagesPollsTheDisplay) {
  struct TDisplay : THeadlessBackend {
    HWND Target = nullptr;
    int32_t Polls = 0;
    // Only the first poll posts, so the single log line shows which poll fed the input.
    void Poll() override {
      if (Polls++ == 0) PostMessage(Target, WM_USER + 2, 0, 0);
    }
  } display;
  TEventLog log;
  TForm form(nullptr);
  auto* probe = new TWinProbe(&form, &log, "probe", {WM_USER + 2});
  probe->SetParent(&form);
  form.Show();
  display.Target = probe->Handle();
  TWinBackend& before = WinBackend();
  WinSetBackend(&display);
  App->ProcessMessages();
  // The real backend is restored before the asserts run.
  WinSetBackend(&before);
  EXPECT_EQ(log.Lines, (Lines{"probe msg1026"}));
  EXPECT_EQ(display.Polls, 2);  // before, for input; after, to show what was painted
}

// Exceptions from handlers go to OnException, except EAbort, which is silent, so three throwing
// clicks give two reports. The fourth click shows that the loop kept running. OnCreate is guarded
// the same way, with the form as Sender.
TEST_F(VclApplication, ExceptionsInHandlersReachOnException) {
  TForm form(nullptr);
  auto* button = new TTestButton(&form);
  button->SetParent(&form);
  int clicks = 0;
  button->OnClick = [&](TObject*) {
    ++clicks;
    if (clicks == 1) throw EConvertError("bad %d", {42});
    if (clicks == 2) throw EAbort("silent");
    if (clicks == 3) throw std::runtime_error("plain");
  };
  form.Show();
  for (int i = 0; i < 4; ++i) ClickAt(button, 5, 5);
  EXPECT_EQ(clicks, 4) << "the loop went on";
  auto got = TakeExceptions();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].ClassName, "EConvertError");
  EXPECT_EQ(got[0].Message, "bad 42");
  EXPECT_EQ(got[0].Sender, button);
  EXPECT_NE(got[1].Message.find("plain"), String::npos);
  // OnCreate runs under the same protection.
  TForm created(nullptr);
  created.OnCreate = [](TObject*) { throw EConvertError("in OnCreate"); };
  created.AfterConstruction();
  got = TakeExceptions();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Message, "in OnCreate");
  EXPECT_EQ(got[0].Sender, &created);
  // Without OnException the exception is shown in a message box.
  App->OnException = nullptr;
  QueueAnswer(IDOK);
  button->OnClick = [](TObject*) { throw EInvalidOperation("Cannot do that"); };
  ClickAt(button, 5, 5);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Cannot do that.");
  EXPECT_EQ(Boxes[0].Flags, MB_OK | MB_ICONSTOP);
}

// OnMessage sees the posted WM_USER+9 and marks it handled. The main-window hook consumes
// WM_USER+3 by returning true. After UnhookMainWindow, the sent WM_USER+3 no longer reaches the
// hook, so hooked holds only one entry. Closing the main form ends Run.
TEST_F(VclApplication, OnMessageIdleAndTheApplicationWindow) {
  TForm* main = nullptr;
  App->CreateForm(main);
  int idles = 0;
  Lines messages;
  App->OnIdle = [&](TObject*, bool& Done) {
    ++idles;
    Done = true;
  };
  App->OnMessage = [&](TMSG& Msg, bool& Handled) {
    if (Msg.message == WM_USER + 9) {
      messages.push_back("user9");
      Handled = true;
    }
  };
  Lines hooked;
  const int32_t hook = App->HookMainWindow([&](TMessage& m) {
    if (m.Msg == WM_USER + 3) hooked.push_back("hook");
    return m.Msg == WM_USER + 3;
  });
  PostMessage(main->Handle(), WM_USER + 9, 0, 0);
  PostMessage(App->Handle(), WM_USER + 3, 0, 0);
  H().QueueIdleAction([&] { main->Close(); });
  App->Run();
  App->UnhookMainWindow(hook);
  SendMessage(App->Handle(), WM_USER + 3, 0, 0);
  EXPECT_EQ(messages, Lines{"user9"});
  EXPECT_EQ(hooked, Lines{"hook"});
  EXPECT_GE(idles, 1);
}

// WinInputAppActive switches the application away and back, which fires OnDeactivate and then
// OnActivate. The form becomes active again afterwards.
TEST_F(VclApplication, ActivationOfTheApplication) {
  TForm form(nullptr);
  form.Show();
  Pump();
  Lines seen;
  App->OnActivate = [&](TObject*) { seen.push_back("activate"); };
  App->OnDeactivate = [&](TObject*) { seen.push_back("deactivate"); };
  WinInputAppActive(false);
  Pump();
  EXPECT_FALSE(App->Active());
  WinInputAppActive(true);
  Pump();
  EXPECT_TRUE(App->Active());
  EXPECT_EQ(seen, (Lines{"deactivate", "activate"}));
  EXPECT_TRUE(form.Active());
}

}  // namespace

namespace {

// The application window's hooks hear a minimise and restore of the
// application as WM_SIZE, and broadcasts reach the application window.
TEST_F(VclApplication, TheApplicationWindowHearsSizeChangesAndBroadcasts) {
  TForm* main = nullptr;
  App->CreateForm(main);
  main->Show();
  Pump();
  const uint32_t taskbar = RegisterWindowMessage("TaskbarCreated");
  std::vector<WPARAM> sizes;
  int broadcasts = 0;
  // The hook returns false, so these messages still get their normal handling. Minimize and
  // Restore arrive as WM_SIZE with SIZE_MINIMIZED and then SIZE_RESTORED, and the broadcast
  // registered message arrives once.
  const int32_t hook = App->HookMainWindow([&](TMessage& m) {
    if (m.Msg == WM_SIZE) sizes.push_back(m.WParam);
    if (m.Msg == taskbar) ++broadcasts;
    return false;
  });
  App->Minimize();
  EXPECT_TRUE(IsIconic(main->Handle()));
  App->Restore();
  PostMessage(HWND_BROADCAST, taskbar, 0, 0);
  Pump();
  App->UnhookMainWindow(hook);
  EXPECT_EQ(sizes, (std::vector<WPARAM>{SIZE_MINIMIZED, SIZE_RESTORED}));
  EXPECT_EQ(broadcasts, 1);
}

}  // namespace
