/*
 * Exercises the standard button controls in two layers: raw native "Button" windows created as
 * children of the test form, then the framework's TButton, TCheckBox and TRadioButton placed on
 * it. StdButtons adds Native, which creates a button with a fresh control id, and ClickWnd, which
 * clicks it through the input helper H() and pumps messages. StdButtonForm builds a focus probe
 * and three buttons (default "ok", cancel "cancel", plain "other"), focuses the probe and clears
 * the log, so each of its tests starts from that state. The assertions read notification codes
 * from Form->Codes, check states and styles, TEventLog lines and drawn pixels.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stdctrls_testing.h"

namespace {

using Codes = std::vector<uint32_t>;
using Lines = std::vector<String>;

class StdButtons : public TStdTest {
 public:
  // A raw native button on the form.
  HWND Native(uint32_t Style, const char* Text = "Go", int32_t X = 10, int32_t Y = 10, int32_t W = 80, int32_t H = 24) {
    // The "Button" class is registered before CreateWindowEx needs it. Control ids are 500 +
    // NextId with NextId bumped after use, so the first button gets 500, the second 501, and so on
    // for the fixture's life.
    RegisterStdControlClasses();
    HWND h = CreateWindowEx(0, "Button", Text, WS_CHILD | WS_VISIBLE | Style, X, Y, W, H, Form->Handle(),
                            reinterpret_cast<HMENU>(intptr_t(500 + NextId++)), nullptr, nullptr);
    // Pumping lets the creation messages finish before the caller inspects or clicks the window.
    Pump();
    return h;
  }
  void ClickWnd(HWND h, int32_t X = 5, int32_t Y = 5) {
    // Moving the clock past the double-click time keeps back-to-back clicks on the same spot from
    // being merged into a double click, so three calls give three single clicks.
    Clock().Advance(GetDoubleClickTime() + 1);
    TPoint p{X, Y};
    // H().Click takes screen coordinates, so the client point (5, 5 by default) is converted
    // first.
    ClientToScreen(h, &p);
    H().Click(p.X, p.Y);
    Pump();
  }
  int NextId = 0;
};

// Each native style gets three clicks; only the auto styles change their own check, yet every
// style sends BN_CLICKED to the form on each click.
TEST_F(StdButtons, NativeClickChangesAutoStylesThenNotifies) {
  ShowForm();
  struct TCase {
    uint32_t Style;
    std::vector<LRESULT> ChecksAfterClicks;  // BM_GETCHECK after each of three clicks
  };
  // The expected sequences: auto check box toggles 1, 0, 1; auto three-state cycles checked,
  // indeterminate, unchecked (1, 2, 0); auto radio stays checked; the manual styles stay at 0.
  const TCase cases[] = {
      {BS_PUSHBUTTON, {0, 0, 0}}, {BS_CHECKBOX, {0, 0, 0}},    {BS_AUTOCHECKBOX, {1, 0, 1}},    {BS_3STATE, {0, 0, 0}},
      {BS_AUTO3STATE, {1, 2, 0}}, {BS_RADIOBUTTON, {0, 0, 0}}, {BS_AUTORADIOBUTTON, {1, 1, 1}},
  };
  for (const TCase& c : cases) {
    HWND h = Native(c.Style);
    std::vector<LRESULT> checks;
    for (int i = 0; i < 3; ++i) {
      ClickWnd(h);
      checks.push_back(SendMessage(h, BM_GETCHECK, 0, 0));
    }
    EXPECT_EQ(checks, c.ChecksAfterClicks) << c.Style;
    EXPECT_EQ(Form->Codes(h), (Codes{BN_CLICKED, BN_CLICKED, BN_CLICKED})) << c.Style;
    // The id check relies on NextId having been bumped once by Native for this case.
    EXPECT_EQ(uint32_t(GetWindowLong(h, GWL_ID)), uint32_t(500 + NextId - 1));
    // Each case's button sits at the same spot, so the previous one is destroyed before the next
    // is created and clicked.
    DestroyWindow(h);
  }
}

// Pressing captures the mouse and takes focus; dragging outside shows the button released,
// dragging back shows it pushed, and releasing outside sends no BN_CLICKED.
TEST_F(StdButtons, NativePressCapturesAndReleaseOutsideCancels) {
  ShowForm();
  HWND h = Native(BS_PUSHBUTTON);
  TPoint in{10, 10}, out{200, 100};
  ClientToScreen(h, &in);
  ClientToScreen(h, &out);
  H().MouseDown(in.X, in.Y);
  Pump();
  EXPECT_EQ(GetCapture(), h);
  EXPECT_EQ(GetFocus(), h);
  EXPECT_EQ(SendMessage(h, BM_GETSTATE, 0, 0) & (BST_PUSHED | BST_FOCUS), LRESULT(BST_PUSHED | BST_FOCUS));
  H().MouseMove(out.X, out.Y);
  Pump();
  EXPECT_EQ(SendMessage(h, BM_GETSTATE, 0, 0) & BST_PUSHED, 0) << "shows released while outside";
  H().MouseMove(in.X, in.Y);
  Pump();
  EXPECT_NE(SendMessage(h, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
  // The move and release outside are sent back to back, so the release is handled while the
  // pointer is already outside.
  H().MouseMove(out.X, out.Y);
  H().MouseUp(out.X, out.Y);
  Pump();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(Form->Codes(h).empty());
  // Space released on the focused button and BM_CLICK click; BM_SETCHECK never notifies.
  Press(VK_SPACE);
  EXPECT_EQ(Form->Codes(h), Codes{BN_CLICKED});
  SendMessage(h, BM_CLICK, 0, 0);
  // The check box is placed at y 50 so it does not overlap the push button at y 10.
  HWND box = Native(BS_AUTOCHECKBOX, "x", 10, 50);
  SendMessage(box, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  // The second BN_CLICKED comes from the BM_CLICK sent to h; the check box's BM_SETCHECK adds
  // nothing to either list.
  EXPECT_EQ(Form->Codes(h), (Codes{BN_CLICKED, BN_CLICKED}));
  EXPECT_TRUE(Form->Codes(box).empty());
}

// WM_GETDLGCODE is answered from the style the window has at that moment, including styles changed
// directly with SetWindowLong rather than BM_SETSTYLE.
TEST_F(StdButtons, NativeDialogCodesFollowTheStyle) {
  ShowForm();
  HWND h = Native(BS_PUSHBUTTON);
  EXPECT_EQ(SendMessage(h, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  // The lParam of 1 asks BM_SETSTYLE to redraw the button.
  SendMessage(h, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
  EXPECT_EQ(SendMessage(h, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  SetWindowLong(h, GWL_STYLE, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON);
  EXPECT_EQ(SendMessage(h, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
  SetWindowLong(h, GWL_STYLE, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX);
  EXPECT_EQ(SendMessage(h, WM_GETDLGCODE, 0, 0), DLGC_BUTTON);
}

// Clicking the auto radio b unchecks the auto radio a beside it on the same parent, while the
// check box c keeps its check.
TEST_F(StdButtons, NativeAutoRadioUnchecksItsSiblings) {
  ShowForm();
  HWND a = Native(BS_AUTORADIOBUTTON, "a", 10, 10);
  HWND b = Native(BS_AUTORADIOBUTTON, "b", 10, 40);
  HWND c = Native(BS_AUTOCHECKBOX, "c", 10, 70);
  SendMessage(c, BM_SETCHECK, BST_CHECKED, 0);
  ClickWnd(a);
  ClickWnd(b);
  EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessage(c, BM_GETCHECK, 0, 0), BST_CHECKED) << "other kinds are left alone";
}

// ---- TButton ----------------------------------------------------------------------------

class StdButtonForm : public StdButtons {
 public:
  // The focus probe logs CM_FOCUSCHANGED; the three buttons sit on one row at x 10, 100 and 190.
  // Each OnClick logs the form's ModalResult as it is when the handler runs, which is how the
  // tests see that the result is set before OnClick.
  void SetUp() override {
    StdButtons::SetUp();
    Edit = new TWinProbe(Form.get(), &Log, "edit", {CM_FOCUSCHANGED});
    Edit->SetParent(Form.get());
    Edit->SetBounds(10, 10, 100, 20);
    Edit->SetTabStop(true);
    auto button = [&](const String& name, const String& caption, int32_t left) {
      auto* b = new TButton(Form.get());
      b->SetName(name);
      b->SetParent(Form.get());
      b->SetBounds(left, 100, 75, 25);
      b->SetCaption(caption);
      b->OnClick = [this, name](TObject*) { Log.Add(name + " Click mr=" + std::to_string(Form->ModalResult())); };
      return b;
    };
    Ok = button("ok", "&Go", 10);
    Ok->SetDefault(true);
    Ok->SetModalResult(mrOk);
    Cancel = button("cancel", "Stop", 100);
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);
    Other = button("other", "&Other", 190);
    ShowForm();
    Form->SetActiveControl(Edit);
    Pump();
    // Clearing the log drops the focus traffic from setup so tests see only their own events.
    Log.Clear();
  }
  // Masking with BS_TYPEMASK leaves just the button type, so a default and a plain push button can
  // be told apart.
  uint32_t Type(TButton* B) { return uint32_t(GetWindowLong(B->Handle(), GWL_STYLE)) & BS_TYPEMASK; }

  TEventLog Log;
  TWinProbe* Edit = nullptr;
  TButton* Ok = nullptr;
  TButton* Cancel = nullptr;
  TButton* Other = nullptr;
};

// Enter goes to the focused button if one has focus, otherwise to the default button; Escape
// always goes to the cancel button. "other" has no modal result of its own, so it logs mr=0.
TEST_F(StdButtonForm, EnterAndEscapeReachDefaultFocusedAndCancelButtons) {
  struct TCase {
    TWinControl* Focus;
    uint32_t Key;
    Lines Expected;
  };
  const TCase cases[] = {
      {Edit, VK_RETURN, {"ok Click mr=1"}},      {Edit, VK_ESCAPE, {"cancel Click mr=2"}},
      {Other, VK_RETURN, {"other Click mr=0"}},  // the focused button takes Enter
      {Other, VK_ESCAPE, {"cancel Click mr=2"}}, {Cancel, VK_RETURN, {"cancel Click mr=2"}},
  };
  for (const TCase& c : cases) {
    Form->SetActiveControl(c.Focus);
    // Earlier cases set the form's modal result, so it is reset to mrNone before every key press.
    Form->SetModalResult(mrNone);
    Pump();
    Log.Clear();
    Press(c.Key);
    EXPECT_EQ(Log.Containing("Click"), c.Expected) << c.Focus->Name() << " " << c.Key;
  }
}

TEST_F(StdButtonForm, TheFocusedButtonShowsAsDefault) {
  EXPECT_EQ(Type(Ok), BS_DEFPUSHBUTTON);
  EXPECT_EQ(Type(Other), BS_PUSHBUTTON);
  Form->SetActiveControl(Other);
  Pump();
  EXPECT_EQ(Type(Ok), BS_PUSHBUTTON);
  EXPECT_EQ(Type(Other), BS_DEFPUSHBUTTON);
  Form->SetActiveControl(Edit);
  Pump();
  EXPECT_EQ(Type(Ok), BS_DEFPUSHBUTTON);
  EXPECT_EQ(Type(Other), BS_PUSHBUTTON);
  Ok->SetDefault(false);
  // Clearing Default changes the native style at once, without a Pump, and leaves Enter with no
  // button to click.
  EXPECT_EQ(Type(Ok), BS_PUSHBUTTON);
  Press(VK_RETURN);
  EXPECT_TRUE(Log.Containing("Click").empty());
}

// Clicking by mouse, the Alt+O accelerator from the "&Other" caption and BM_CLICK all run the same
// path, with the modal result already set when OnClick logs it.
TEST_F(StdButtonForm, ClickSetsModalResultBeforeOnClickAndAcceleratorsClick) {
  ClickAt(Ok, 10, 10);
  EXPECT_EQ(Log.Containing("Click"), Lines{"ok Click mr=1"});
  Log.Clear();
  Form->SetModalResult(mrNone);
  Press('O', hkAlt);
  EXPECT_EQ(Log.Containing("Click"), Lines{"other Click mr=0"});
  Log.Clear();
  Ok->Perform(BM_CLICK, 0, 0);
  EXPECT_EQ(Log.Containing("Click"), Lines{"ok Click mr=1"});
}

TEST_F(StdButtonForm, LookOfDefaultFocusedPressedAndDisabled) {
  HWND ok = Ok->Handle();
  // The default button's outer pixel is the frame colour; a plain raised button shows the 3D light
  // colour there.
  EXPECT_EQ(PixelOf(ok, 0, 0), Rgb(clWindowFrame)) << "default frame";
  EXPECT_EQ(PixelOf(Other->Handle(), 0, 0), Rgb(cl3DLight)) << "raised";
  EXPECT_NE(PixelOf(Other->Handle(), 0, 0), Rgb(clWindowFrame));
  // Focus dots 4 pixels inside.
  Form->SetActiveControl(Other);
  Pump();
  // The focus rectangle lies 4 pixels inside the 75 by 25 button: 75 - 4 = 71 and 25 - 4 = 21,
  // giving a width of 67.
  const TRect inner = Rect(4, 4, 71, 21);
  // On the focus rectangle's top row the dots replace some face-coloured pixels, so fewer than 67
  // remain; without focus all 67 are face colour.
  const int32_t before = CountColor(Other->Handle(), Rect(4, 4, 71, 5), Rgb(clBtnFace));
  EXPECT_LT(before, inner.Width()) << "dots on the focus line";
  Form->SetActiveControl(Edit);
  Pump();
  EXPECT_EQ(CountColor(Other->Handle(), Rect(4, 4, 71, 5), Rgb(clBtnFace)), inner.Width());
  // Pressed: sunken edge.
  TPoint p = At(Other, 20, 12);
  H().MouseDown(p.X, p.Y);
  Pump();
  // Pressing also focuses the button, and the focused button takes the default frame.
  EXPECT_EQ(PixelOf(Other->Handle(), 0, 0), Rgb(clWindowFrame)) << "pressed, focused, so default";
  EXPECT_EQ(PixelOf(Other->Handle(), 1, 1), Rgb(clBtnShadow)) << "sunken";
  H().MouseUp(p.X, p.Y);
  Pump();
  // Disabled caption: embossed in both colours.
  Other->SetEnabled(false);
  Pump();
  // A disabled caption is drawn twice, in highlight and shadow colours, so both colours appear.
  EXPECT_GT(CountColor(Other->Handle(), Rect(2, 2, 73, 23), Rgb(clBtnHighlight)), 0);
  EXPECT_GT(CountColor(Other->Handle(), Rect(4, 4, 71, 21), Rgb(clBtnShadow)), 0);
}

// A parent's light font colour (chosen for a dark background) does not reach
// the caption of a push button, whose face is always the system's.
TEST_F(StdButtonForm, PushButtonCaptionKeepsTheSystemTextColour) {
  const TRect inner = Rect(4, 4, 71, 21);
  // The count of system text pixels in the caption area is the baseline the light parent colour
  // must not change.
  const int32_t dark = CountColor(Other->Handle(), inner, Rgb(clBtnText));
  ASSERT_GT(dark, 0);
  Form->Font()->SetColor(TColor(0xF0E8E0));
  Pump();
  // The button takes the parent's font, yet the caption is still drawn in clBtnText, so no light
  // pixels appear and the dark count is unchanged.
  EXPECT_EQ(Other->Font()->Color(), TColor(0xF0E8E0)) << "the button takes its parent's font";
  EXPECT_EQ(CountColor(Other->Handle(), inner, Rgb(TColor(0xF0E8E0))), 0);
  EXPECT_EQ(CountColor(Other->Handle(), inner, Rgb(clBtnText)), dark);
}

// ---- Check boxes and radio buttons --------------------------------------------------------

TEST_F(StdButtons, CheckBoxCycleAndProgrammaticEvents) {
  auto* box = new TCheckBox(Form.get());
  box->SetParent(Form.get());
  box->SetBounds(10, 10, 120, 17);
  box->SetCaption("Box");
  box->SetChecked(true);  // set before events are bound: nothing fires at creation
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  ShowForm();
  EXPECT_EQ(clicks, 0);
  // The check set before the window existed is applied when the window is created.
  EXPECT_EQ(box->Perform(BM_GETCHECK, 0, 0), BST_CHECKED) << "creation applies the stored state";
  struct TCase {
    bool AllowGrayed;
    std::vector<TCheckBoxState> Cycle;
  };
  using S = TCheckBoxState;
  // Without AllowGrayed a click toggles; with it a click cycles checked, grayed, unchecked.
  const TCase cases[] = {
      {false, {S::cbChecked, S::cbUnchecked, S::cbChecked, S::cbUnchecked}},
      {true, {S::cbChecked, S::cbGrayed, S::cbUnchecked, S::cbChecked}},
  };
  for (const TCase& c : cases) {
    box->SetAllowGrayed(c.AllowGrayed);
    // Each run starts unchecked; the counter is reset after SetState so any OnClick from that call
    // is not counted.
    box->SetState(S::cbUnchecked);
    clicks = 0;
    std::vector<S> seen;
    for (size_t i = 0; i < c.Cycle.size(); ++i) {
      ClickAt(box, 5, 8);
      seen.push_back(box->State());
      // The comparison relies on the state values matching BM_GETCHECK's 0, 1 and 2.
      EXPECT_EQ(box->Perform(BM_GETCHECK, 0, 0), LRESULT(box->State()));
    }
    EXPECT_EQ(seen, c.Cycle);
    EXPECT_EQ(clicks, int(c.Cycle.size()));
  }
  // Programmatic: OnClick only on a change.
  box->SetState(S::cbUnchecked);
  clicks = 0;
  box->SetState(S::cbChecked);
  box->SetChecked(true);
  box->SetChecked(false);
  // From unchecked, SetState(checked) fires, SetChecked(true) changes nothing, SetChecked(false)
  // fires: two clicks.
  EXPECT_EQ(clicks, 2);
  // Re-creation keeps the state and fires nothing.
  box->SetState(S::cbGrayed);
  clicks = 0;
  // The alignment change adds BS_LEFTTEXT to the style; the grayed state must come back as
  // indeterminate without firing OnClick.
  box->SetAlignment(TAlignment::taLeftJustify);
  Pump();
  EXPECT_EQ(box->Perform(BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  EXPECT_NE(GetWindowLong(box->Handle(), GWL_STYLE) & BS_LEFTTEXT, 0);
  EXPECT_EQ(clicks, 0);
}

TEST_F(StdButtons, CheckBoxPixels) {
  auto* box = new TCheckBox(Form.get());
  box->SetParent(Form.get());
  box->SetBounds(10, 10, 120, 17);
  box->SetCaption("Box");
  ShowForm();
  HWND h = box->Handle();
  // The mark rectangle is 7 by 7 pixels; a checked box paints 21 of them in the text colour.
  const TRect mark = Rect(3, 5, 10, 12);  // the box at (0, 2), its mark 3 pixels in
  EXPECT_EQ(CountColor(h, mark, Rgb(clWindowText)), 0);
  EXPECT_EQ(PixelOf(h, 3, 5), Rgb(clWindow));
  box->SetChecked(true);
  Pump();
  EXPECT_EQ(CountColor(h, mark, Rgb(clWindowText)), 21);
  box->SetEnabled(false);
  Pump();
  EXPECT_EQ(CountColor(h, mark, Rgb(clGrayText)), 21);
  EXPECT_EQ(PixelOf(h, 3, 5), Rgb(clBtnFace));
  // The point at (60, 0) is outside the box, where the parent's face colour shows.
  EXPECT_EQ(PixelOf(h, 60, 0), Rgb(clBtnFace)) << "the parent's colour around the caption";
  box->SetEnabled(true);
  Pump();
  // Face-coloured pixels in the caption area (x 14 to 120) without focus are the baseline for the
  // focus-dot check.
  const int32_t unfocused = CountColor(h, Rect(14, 0, 120, 17), Rgb(clBtnFace));
  box->SetFocus();
  Pump();
  EXPECT_LT(CountColor(h, Rect(14, 0, 120, 17), Rgb(clBtnFace)), unfocused - 20) << "focus dots around the caption";
  // The strip from x 50 to 120 is 70 by 17 pixels; it stays entirely face colour, so the focus
  // dots stay near the caption.
  EXPECT_EQ(CountColor(h, Rect(50, 0, 120, 17), Rgb(clBtnFace)), 70 * 17) << "only around the caption";
}

// Three radio buttons share the form, 25 pixels apart. Checking one in code fires its OnClick,
// unchecking does not, and a click or an arrow key moves the check.
TEST_F(StdButtons, RadioSiblingsAndEvents) {
  TEventLog log;
  std::vector<TRadioButton*> radios;
  for (int i = 0; i < 3; ++i) {
    auto* r = new TRadioButton(Form.get());
    r->SetName("r" + std::to_string(i));
    r->SetParent(Form.get());
    r->SetBounds(10, 10 + 25 * i, 100, 17);
    r->SetCaption("Radio " + std::to_string(i));
    r->OnClick = [&log, i](TObject*) { log.Add("r" + std::to_string(i) + " Click"); };
    radios.push_back(r);
  }
  ShowForm();
  radios[0]->SetChecked(true);
  EXPECT_EQ(log.Lines, Lines{"r0 Click"});
  log.Clear();
  radios[0]->SetChecked(false);
  EXPECT_TRUE(log.Lines.empty()) << "unchecking fires nothing";
  radios[0]->SetChecked(true);
  log.Clear();
  ClickAt(radios[2], 5, 8);
  EXPECT_EQ(log.Lines, Lines{"r2 Click"});
  EXPECT_FALSE(radios[0]->Checked());
  EXPECT_TRUE(radios[2]->Checked());
  EXPECT_EQ(radios[0]->Perform(BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(radios[2]->Perform(BM_GETCHECK, 0, 0), BST_CHECKED);
  // An arrow key moving the focus to a radio button clicks it.
  log.Clear();
  radios[2]->SetFocus();
  Pump();
  // Up moves focus from r2 to r1, which checks r1 and fires only its OnClick.
  Press(VK_UP);
  EXPECT_EQ(GetFocus(), radios[1]->Handle());
  EXPECT_TRUE(radios[1]->Checked());
  EXPECT_FALSE(radios[2]->Checked());
  EXPECT_EQ(log.Lines, Lines{"r1 Click"});
  // The radio dot shows.
  EXPECT_GT(CountColor(radios[1]->Handle(), Rect(0, 0, 12, 17), Rgb(clWindowText)), 0);
  EXPECT_EQ(CountColor(radios[0]->Handle(), Rect(0, 0, 12, 17), Rgb(clWindowText)), 0);
}

}  // namespace
