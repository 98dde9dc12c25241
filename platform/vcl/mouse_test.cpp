/*
 * Tests how the VCL layer routes mouse input by feeding raw input through the harness H() and
 * comparing what the probe controls write to Log. The fixture builds a borderless form with three
 * children: a focused windowed probe, a second windowed probe and a graphic probe. Each test sends
 * presses, moves, wheel notches or a context-menu message, calls Pump to deliver them, and then
 * checks the log, the capture, the mouse control or the scroll position. Tests that need
 * enter/leave or wheel traffic add their own panels and set the form's FWatch to the messages it
 * should log.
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

// The form is held by a unique_ptr. The children are created with the form as owner, so the raw
// pointers are only used while the form lives, which is until TearDown.
class VclMouse : public TVclTest {
 protected:
  // A form at (100, 100) with a focused edit-like control, a windowed and a
  // graphic button.
  void SetUp() override {
    TVclTest::SetUp();
    // Each probe logs only the messages in its set. With CM_CANCELMODE alone, the log shows which
    // control is told to cancel when another control is pressed.
    Form = std::make_unique<TFormProbe>(nullptr, &Log, "form", std::set<uint32_t>{CM_CANCELMODE});
    Form->SetBorderStyle(TBorderStyle::bsNone);
    // bsNone leaves no frame, so the form's client area starts at its (100, 100) screen corner.
    Form->SetBounds(100, 100, 300, 200);
    Focus = new TWinProbe(Form.get(), &Log, "focus", {CM_CANCELMODE});
    Focus->SetParent(Form.get());
    Focus->SetBounds(10, 10, 80, 20);
    Focus->SetTabStop(true);
    Button = new TWinProbe(Form.get(), &Log, "button", {CM_CANCELMODE});
    Button->SetParent(Form.get());
    Button->SetBounds(10, 50, 80, 30);
    Graphic = new TGraphicProbe(Form.get(), &Log, "graphic", {CM_CANCELMODE});
    Graphic->SetParent(Form.get());
    Graphic->SetBounds(150, 50, 80, 30);
    Form->Show();
    Form->SetActiveControl(Focus);
    // The focus only settles once Pump has delivered the queued messages. The assert stops the
    // test before any case relies on Focus being focused.
    Pump();
    ASSERT_TRUE(Focus->Focused());
    // Drops what showing and focusing logged, so the expected lines hold only the test's own
    // traffic.
    Log.Clear();
  }
  void TearDown() override {
    // Resets the form before the base teardown, so the form and the children it owns are gone
    // first.
    Form.reset();
    TVclTest::TearDown();
  }

 public:
  TEventLog Log;
  std::unique_ptr<TFormProbe> Form;
  TWinProbe* Focus = nullptr;
  TWinProbe* Button = nullptr;
  TGraphicProbe* Graphic = nullptr;
};

TEST_F(VclMouse, ClickSequenceWithCaptureAndCancelMode) {
  struct TCase {
    const char* Name;
    // Each case reads its control from the fixture when it runs.
    TControl* (*Target)(VclMouse*);
    Lines Expected;
  };
  const TCase cases[] = {
      {"windowed",
       [](VclMouse* t) -> TControl* { return t->Button; },
       {"focus CM_CANCELMODE", "button MouseDown 0 5,6", "button Click", "button MouseUp 0 5,6"}},
      {"graphic",
       [](VclMouse* t) -> TControl* { return t->Graphic; },
       {"focus CM_CANCELMODE", "graphic MouseDown 0 5,6", "graphic Click", "graphic MouseUp 0 5,6"}},
      // Pressing the focused control itself cancels nothing.
      {"focused",
       [](VclMouse* t) -> TControl* { return t->Focus; },
       {"focus MouseDown 0 5,6", "focus Click", "focus MouseUp 0 5,6"}},
  };
  for (const TCase& k : cases) {
    TControl* target = k.Target(this);
    Log.Clear();
    // At returns the screen point whose client position in the target is (5, 6). Those are the
    // coordinates the log lines show.
    TPoint p = At(target, 5, 6);
    H().MouseDown(p.X, p.Y);
    Pump();
    // Between press and release, the pressed control holds the capture and carries csClicked,
    // whether it is windowed or graphic.
    EXPECT_EQ(GetCaptureControl(), target) << k.Name;
    EXPECT_TRUE(target->MouseCapture()) << k.Name;
    EXPECT_TRUE(target->ControlState().Contains(TControlStateItem::csClicked)) << k.Name;
    H().MouseUp(p.X, p.Y);
    Pump();
    // The focused control hears CM_CANCELMODE before the pressed one logs MouseDown, and Click is
    // logged before MouseUp.
    EXPECT_EQ(Log.Lines, k.Expected) << k.Name;
    EXPECT_EQ(GetCapture(), nullptr) << k.Name;
    EXPECT_TRUE(Focus->Focused()) << k.Name << ": a click does not move the focus";
  }
}

TEST_F(VclMouse, ReleaseOutsideGivesNoClickButTheCaptureControlHearsIt) {
  for (TControl* target : {static_cast<TControl*>(Button), static_cast<TControl*>(Graphic)}) {
    Log.Clear();
    TPoint p = At(target, 5, 5);
    H().MouseDown(p.X, p.Y);
    // The move goes 200 right and 100 down while the button is held. The release's client point is
    // therefore (5+200, 5+100) = (205, 105).
    H().MouseMove(p.X + 200, p.Y + 100);
    H().MouseUp(p.X + 200, p.Y + 100);
    Pump();
    // Starting keeps only the target's lines, which drops the focused control's CM_CANCELMODE. No
    // Click appears, yet MouseUp still reaches the target that held the capture.
    EXPECT_EQ(Log.Starting(target->Name()),
              (Lines{target->Name() + " MouseDown 0 5,5", target->Name() + " MouseUp 0 205,105"}))
        << target->Name();
    EXPECT_EQ(GetCaptureControl(), nullptr);
  }
}

TEST_F(VclMouse, DoubleClickSequence) {
  for (TControl* target : {static_cast<TControl*>(Button), static_cast<TControl*>(Graphic)}) {
    Log.Clear();
    TPoint p = At(target, 3, 4);
    H().DoubleClick(p.X, p.Y);
    Pump();
    const String n = target->Name();
    // The second press is marked "double", and DblClick is logged after the first release and
    // before that second press.
    EXPECT_EQ(Log.Starting(n), (Lines{n + " MouseDown 0 3,4", n + " Click", n + " MouseUp 0 3,4", n + " DblClick",
                                      n + " MouseDown 0 double 3,4", n + " MouseUp 0 3,4"}))
        << n;
  }
  // Without csDoubleClicks the second press is a plain one.
  Log.Clear();
  TControlStyle style = Graphic->ControlStyle();
  // Clearing csDoubleClicks turns the second press into a plain one, so Click is logged twice and
  // DblClick not at all.
  style.Exclude(TControlStyleItem::csDoubleClicks);
  Graphic->SetControlStyle(style);
  TPoint p = At(Graphic, 3, 4);
  H().DoubleClick(p.X, p.Y);
  Pump();
  EXPECT_EQ(Log.Starting("graphic Click").size(), 2u);
  EXPECT_TRUE(Log.Starting("graphic DblClick").empty());
}

TEST_F(VclMouse, EnterAndLeaveForWindowedAndGraphicControlsPassToTheParents) {
  auto* panel = new TWinProbe(Form.get(), &Log, "panel", {CM_MOUSEENTER, CM_MOUSELEAVE});
  panel->SetParent(Form.get());
  panel->SetBounds(10, 100, 200, 80);
  // The panel sits at form client (10, 100), and inner sits at panel client (100, 10). Inner also
  // logs WM_MOUSEMOVE, which lets the test see which message arrives first.
  auto* inner = new TGraphicProbe(Form.get(), &Log, "inner", {CM_MOUSEENTER, CM_MOUSELEAVE, WM_MOUSEMOVE});
  inner->SetParent(panel);
  inner->SetBounds(100, 10, 50, 50);
  Form->FWatch = {CM_MOUSEENTER, CM_MOUSELEAVE};
  // Screen (5, 5) lies outside the form, which starts at (100, 100), so the pointer starts with no
  // mouse control.
  H().MouseMove(5, 5);  // the desktop
  Pump();
  Log.Clear();

  MoveTo(Form.get(), 250, 190);
  EXPECT_EQ(Log.Lines, (Lines{"form CM_MOUSEENTER form"}));
  Log.Clear();
  MoveTo(panel, 5, 5);
  // Each line reads as receiver, message, then the control the message is about. The leave or
  // enter of a control is passed on to each of its parents in turn.
  EXPECT_EQ(Log.Lines, (Lines{"form CM_MOUSELEAVE form", "panel CM_MOUSEENTER panel", "form CM_MOUSEENTER panel"}));
  Log.Clear();
  MoveTo(inner, 1, 2);
  // The move reaches inner before any enter/leave traffic. All leave messages for the panel are
  // sent before the enter messages for inner.
  EXPECT_EQ(Log.Lines, (Lines{"inner WM_MOUSEMOVE", "panel CM_MOUSELEAVE panel", "form CM_MOUSELEAVE panel",
                              "inner CM_MOUSEENTER inner", "panel CM_MOUSEENTER inner", "form CM_MOUSEENTER inner"}));
  EXPECT_EQ(App->MouseControl(), inner);
  // The control goes away from under a resting pointer: noticed on idle.
  Log.Clear();
  inner->Hide();
  // Hiding the control sends no mouse message. Only DoIdle sees that the pointer now rests over
  // the panel, and it moves the enter there.
  App->DoIdle();
  EXPECT_EQ(Log.Lines, (Lines{"inner CM_MOUSELEAVE inner", "panel CM_MOUSELEAVE inner", "form CM_MOUSELEAVE inner",
                              "panel CM_MOUSEENTER panel", "form CM_MOUSEENTER panel"}));
  // Off every window no mouse message comes: idle notices.
  Log.Clear();
  // Screen (2, 2) is over no window of the form, so the log stays empty until DoIdle sends the
  // leaves and clears MouseControl.
  H().MouseMove(2, 2);
  Pump();
  EXPECT_TRUE(Log.Lines.empty());
  App->DoIdle();
  EXPECT_EQ(Log.Lines, (Lines{"panel CM_MOUSELEAVE panel", "form CM_MOUSELEAVE panel"}));
  EXPECT_EQ(App->MouseControl(), nullptr);
}

TEST_F(VclMouse, WheelGoesToTheControlUnderThePointerThenUpTheParents) {
  auto* panel = new TWinProbe(Form.get(), &Log, "panel", {CM_MOUSEWHEEL});
  panel->SetParent(Form.get());
  panel->SetBounds(10, 100, 200, 80);
  auto* edit = new TWinProbe(Form.get(), &Log, "edit", {CM_MOUSEWHEEL});
  edit->SetParent(panel);
  edit->SetBounds(5, 5, 50, 20);
  edit->SetTabStop(true);
  Form->FWatch = {CM_MOUSEWHEEL};
  edit->SetFocus();
  Pump();
  Log.Clear();
  int downs = 0;
  // The panel marks wheel-down as handled, so a notch down should stop there and never reach the
  // form.
  panel->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool& Handled) {
    ++downs;
    Handled = true;
  };
  const TPoint over = edit->ClientToScreen(TPoint{5, 5});
  // A negative delta is a notch down. The focused edit hears it first, then the panel, whose
  // handler stops it.
  H().Wheel(over.X, over.Y, -WHEEL_DELTA);
  Pump();
  EXPECT_EQ(Log.Lines, (Lines{"edit CM_MOUSEWHEEL", "panel CM_MOUSEWHEEL"}));
  EXPECT_EQ(downs, 1);
  // Up is not handled by anyone: it climbs to the form.
  Log.Clear();
  H().Wheel(over.X, over.Y, WHEEL_DELTA);
  Pump();
  EXPECT_EQ(Log.Lines, (Lines{"edit CM_MOUSEWHEEL", "panel CM_MOUSEWHEEL", "form CM_MOUSEWHEEL"}));
  // OnMouseWheel on the focused control stops it first.
  Log.Clear();
  int32_t seenDelta = 0;
  // The edit's own OnMouseWheel is asked before any parent. Setting Handled keeps the message from
  // the panel, so downs stays at 1.
  edit->OnMouseWheel = [&](TObject*, TShiftState, int32_t Delta, TPoint, bool& Handled) {
    seenDelta = Delta;
    Handled = true;
  };
  H().Wheel(over.X, over.Y, -2 * WHEEL_DELTA);
  Pump();
  EXPECT_EQ(Log.Lines, (Lines{"edit CM_MOUSEWHEEL"}));
  EXPECT_EQ(seenDelta, -2 * WHEEL_DELTA);
  EXPECT_EQ(downs, 1);
}

// A list or tree inside a panel scrolls by the wheel over it, three rows a
// notch, once no control of its parent chain has taken the wheel.
TEST_F(VclMouse, WheelScrollsTheListViewOrTreeViewUnderThePointer) {
  auto* panel = new TWinProbe(Form.get(), &Log, "panel", {});
  panel->SetParent(Form.get());
  panel->SetBounds(0, 0, 300, 200);
  auto* list = new TListView(Form.get());
  list->SetParent(panel);
  list->SetBounds(5, 5, 140, 120);
  list->SetViewStyle(TViewStyle::vsReport);
  list->Columns()->Add()->SetWidth(100);
  auto* tree = new TTreeView(Form.get());
  tree->SetParent(panel);
  tree->SetBounds(150, 5, 140, 120);
  // Forty rows in each control give room to scroll nine rows down.
  for (int32_t i = 0; i < 40; ++i) {
    list->Items()->Add()->SetCaption("row " + std::to_string(i));
    tree->Items()->AddChild(nullptr, "node " + std::to_string(i));
  }
  struct TCase {
    TWinControl* Control;
    std::function<int32_t()> Top;
  };
  // The list's top row is read by Index and the tree's by AbsoluteIndex. All nodes sit at the
  // root, so both count rows from 0.
  const TCase cases[] = {{list, [list] { return list->TopItem()->Index(); }},
                         {tree, [tree] { return tree->TopItem()->AbsoluteIndex(); }}};
  bool formTakes = false;
  // The form answers with whatever formTakes holds at the moment the wheel arrives.
  Form->OnMouseWheel = [&](TObject*, TShiftState, int32_t, TPoint, bool& Handled) { Handled = formTakes; };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Control->ClassName());
    // Client point (20, 40) lies inside the rows of either control.
    const TPoint over = c.Control->ClientToScreen(TPoint{20, 40});
    Pump();
    H().Wheel(over.X, over.Y, -WHEEL_DELTA);
    Pump();
    // One notch down moves the top row by three: from 0 to 3, then two notches take it to 9. Four
    // notches up from 9 would give 9 - 12 = -3, which stops at 0.
    EXPECT_EQ(c.Top(), 3);
    H().Wheel(over.X, over.Y, -2 * WHEEL_DELTA);
    Pump();
    EXPECT_EQ(c.Top(), 9);
    H().Wheel(over.X, over.Y, 4 * WHEEL_DELTA);
    Pump();
    EXPECT_EQ(c.Top(), 0);
    // A parent that takes the wheel keeps it from the list.
    formTakes = true;
    H().Wheel(over.X, over.Y, -WHEEL_DELTA);
    Pump();
    EXPECT_EQ(c.Top(), 0);
    // Resets the flag so the next case starts with the form letting the wheel through.
    formTakes = false;
  }
}

TEST_F(VclMouse, ContextPopupGoesToTheControlUnderThePointFirst) {
  std::vector<String> popups;
  // The graphic handler gets its own client point, (7, 8), not the form's. Setting Handled keeps
  // the form's handler from also logging that click.
  Graphic->OnContextPopup = [&](TObject*, TPoint P, bool& Handled) {
    popups.push_back("graphic " + std::to_string(P.X) + "," + std::to_string(P.Y));
    Handled = true;
  };
  Form->OnContextPopup = [&](TObject*, TPoint P, bool& Handled) {
    popups.push_back("form " + std::to_string(P.X) + "," + std::to_string(P.Y));
    Handled = true;
  };
  ClickAt(Graphic, 7, 8, TRawButton::Right);
  ClickAt(Form.get(), 250, 150, TRawButton::Right);
  // From the keyboard the position is (-1, -1).
  SendMessage(Form->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Form->Handle()), MAKELPARAM(-1, -1));
  EXPECT_EQ(popups, (Lines{"graphic 7,8", "form 250,150", "form -1,-1"}));
}

}  // namespace
