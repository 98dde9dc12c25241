/*
 * Tests the skinned spin edit with a fixture that puts each control on a shown form, logs Value()
 * at every OnChange and drives the control with simulated keys, mouse, wheel, clock and clipboard.
 * Each test makes its controls with Add. It moves the focus into the inner editor with Focus and
 * out again to the helper edit from Other. Pump runs after each input so queued messages are
 * handled before the expectations are read. The cases cover parsing, clamping and rewriting typed
 * text, number formatting, change events and reentrance, the key filter, events forwarded from the
 * editor, stepping, pasting and the drawn look.
 */
#include "skin/controls/skinspinedit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/vcl/clipbrd.h"
#include "skin/controls/bars_testing.h"
#include "skin/controls/testkit/skinkit_edits.h"

namespace {

using namespace SkinKit;

// Log is shared by every control a test creates, and FOther is made at most once per test and
// reused as the place to move the focus.
class SkinSpinEdit : public TSkinBarTest {
 public:
  // The form is shown before the control is created. The default 120 x 20 bounds are the size the
  // button rectangles below expect. The handler is attached only after Min and Max are set, so
  // setting up logs nothing.
  TbsSkinSpinEdit* Add(double Min, double Max, const TRect& R = TRect{10, 10, 130, 30}) {
    ShowForm();
    auto* s = new TbsSkinSpinEdit(Form.get());
    s->SetParent(Form.get());
    s->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    s->SetMinValue(Min);
    s->SetMaxValue(Max);
    // Captures s, so each handler logs the value of its own control, not of the last one created.
    s->OnChange = [this, s](TObject*) { Log.push_back(s->Value()); };
    Pump();
    return s;
  }
  // Focuses the inner editor, because the typed keys and the selection in these tests all go to
  // the editor.
  void Focus(TbsSkinSpinEdit* S) {
    S->Editor()->SetFocus();
    Pump();
  }
  // Types through the test helper, then pumps so each key's messages are handled before the caller
  // checks the result.
  void Type(const String& Text) {
    H().TypeText(Text);
    Pump();
  }
  // A control to move the focus to.
  TWinControl* Other() {
    // Created lazily and owned by the form, so later calls return the same edit and the test never
    // deletes it.
    if (FOther == nullptr) {
      FOther = new TEdit(Form.get());
      FOther->SetParent(Form.get());
      FOther->SetBounds(10, 100, 80, 20);
    }
    return FOther;
  }
  std::vector<double> Log;
  TEdit* FOther = nullptr;
};

// Each case checks three moments: Value right after typing, the text while the editor keeps focus,
// and the text after the focus leaves. For example, with Min 5, typing "1" already gives Value 5,
// but "1" stays visible so "15" can still be typed; only leaving the editor rewrites it to "5".
TEST_F(SkinSpinEdit, TypedTextIsParsedClampedAndRewrittenOnlyWhenTheRulesSay) {
  struct {
    double Min, Max;
    String Typed;
    double Value;
    String Shown, AfterExit;
  } cases[] = {
      {0, 100, "150", 100, "100", "100"},
      {0, 100, "42", 42, "42", "42"},
      // Below the minimum of 0: kept as typed until the editor is left.
      {0, 100, "-5", 0, "-5", "0"},
      // On the way to 15 with a minimum of 5.
      {5, 100, "1", 5, "1", "5"},
      {5, 100, "15", 15, "15", "15"},
      // Passes the text test but does not convert: nothing changes.
      {0, 100, "5+", 5, "5+", "5"},
      // Equal bounds: no range at all.
      {0, 0, "-123", -123, "-123", "-123"},
      {-50, -10, "5", -10, "-10", "-10"},
      // Past either end of a signed range: the clamped value shows at once
      // and the next digit goes after it, never in front.
      {-1000, 1000, "-100000", -1000, "-1000", "-1000"},
      {-1000, 1000, "100000", 1000, "1000", "1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    // Every case gets a fresh control at the same bounds and deletes it at the end, so no state
    // carries over between rows.
    TbsSkinSpinEdit* s = Add(c.Min, c.Max);
    Focus(s);
    // Selects everything, so the typed string replaces whatever the editor showed for the initial
    // value.
    s->Editor()->SelectAll();
    Type(c.Typed);
    EXPECT_DOUBLE_EQ(s->Value(), c.Value);
    EXPECT_EQ(s->Editor()->Text(), c.Shown);
    // The caret must sit at the end of the shown text, also after a clamp rewrote it, so the next
    // digit is appended.
    EXPECT_EQ(s->Editor()->SelStart(), int32_t(c.Shown.size())) << "the caret where typing goes on";
    // Leaving the editor is what applies the AfterExit rewrite of text that was kept as typed.
    Other()->SetFocus();
    Pump();
    EXPECT_EQ(s->Editor()->Text(), c.AfterExit);
    delete s;
  }
}

// Typed inside the number, a clamp keeps the digits after the caret after it.
TEST_F(SkinSpinEdit, ClampInsideTheNumberKeepsTheDigitsAfterTheCaret) {
  // Trace: the editor shows "1000" with the caret after "1". Typing 5 would give "15000", which is
  // clamped to "1000", and the caret stays at 1. Typing 7 does the same again, and the value never
  // leaves the maximum.
  TbsSkinSpinEdit* s = Add(-1000, 1000);
  s->SetValue(1000);
  Focus(s);
  s->Editor()->SetSelStart(1);
  Type("5");
  EXPECT_EQ(s->Editor()->Text(), "1000");
  EXPECT_EQ(s->Editor()->SelStart(), 1);
  Type("7");
  EXPECT_EQ(s->Editor()->Text(), "1000");
  EXPECT_EQ(s->Editor()->SelStart(), 1);
  EXPECT_DOUBLE_EQ(s->Value(), 1000);
}

// vtFloat shows exactly Decimal digits. vtInteger ignores Decimal and rounds, and the rows expect
// half to even: 2.5 shows "2", 3.5 shows "4" and -7.4 shows "-7".
TEST_F(SkinSpinEdit, FormatsIntegerAndFixedValues) {
  struct {
    TbsValueType Type;
    uint8_t Decimal;
    double Value;
    String Shown;
  } cases[] = {
      {TbsValueType::vtFloat, 2, 1.5, "1.50"},    {TbsValueType::vtFloat, 0, 2.25, "2"},
      {TbsValueType::vtFloat, 3, -0.5, "-0.500"}, {TbsValueType::vtInteger, 2, 2.5, "2"},
      {TbsValueType::vtInteger, 2, 3.5, "4"},     {TbsValueType::vtInteger, 2, -7.4, "-7"},
  };
  // Equal bounds of 0 and 0 leave every case value unclamped, so only the formatting is tested.
  TbsSkinSpinEdit* s = Add(0, 0);
  for (const auto& c : cases) {
    s->SetValueType(c.Type);
    s->SetDecimal(c.Decimal);
    s->SetValue(c.Value);
    EXPECT_EQ(s->Editor()->Text(), c.Shown) << c.Value;
    // The spin edit's own Text must match its editor's text.
    EXPECT_EQ(s->Text(), c.Shown);
  }
}

// SetValue(7) twice logs 7 twice, so an unchanged value still fires. A SetValue from inside
// OnChange fires nothing, but it is still clamped and shown.
TEST_F(SkinSpinEdit, SetValueFiresOnEveryOuterCallAndNeverFromInsideOnChange) {
  TbsSkinSpinEdit* s = Add(0, 100);
  s->SetValue(7);
  s->SetValue(7);
  EXPECT_EQ(Log, (std::vector<double>{7, 7}));
  Log.clear();
  // This handler adds one to the value from inside OnChange, to test reentrance.
  s->OnChange = [this, s](TObject*) {
    Log.push_back(s->Value());
    s->SetValue(s->Value() + 1);
  };
  // Trace: 150 is clamped to 100 and logged. The handler's 101 is clamped back to 100 and is not
  // logged.
  s->SetValue(150);
  EXPECT_EQ(Log, (std::vector<double>{100}));
  EXPECT_DOUBLE_EQ(s->Value(), 100) << "clamped inside too";
  EXPECT_EQ(s->Editor()->Text(), "100");
  // Trace: 20 is logged. The handler's nested call then sets 21 without a second log entry.
  s->SetValue(20);
  EXPECT_EQ(Log, (std::vector<double>{100, 20}));
  EXPECT_DOUBLE_EQ(s->Value(), 21);
  EXPECT_EQ(s->Editor()->Text(), "21") << "only the editor's text changes";
}

// Trace: the value 50 is pulled to the new maximum 30. A minimum of 20 leaves 30 alone. A later
// SetValue(5) is raised to 20.
TEST_F(SkinSpinEdit, BoundsPullTheValueIn) {
  TbsSkinSpinEdit* s = Add(0, 0);
  s->SetValue(50);
  s->SetMaxValue(30);
  EXPECT_DOUBLE_EQ(s->Value(), 30);
  s->SetMinValue(20);
  EXPECT_DOUBLE_EQ(s->Value(), 30);
  s->SetValue(5);
  EXPECT_DOUBLE_EQ(s->Value(), 20);
  EXPECT_EQ(s->Editor()->Text(), "20");
}

// Each refused key beeps once and leaves the text unchanged. For example, in "1.2.5" as a float,
// the second '.' is refused and "1.25" remains. With the editor disabled, both "3" and "." are
// refused, giving 2 beeps.
TEST_F(SkinSpinEdit, KeyFilterRefusesWithABeep) {
  struct {
    TbsValueType Type;
    bool EditorEnabled;
    String Start, Typed, Result;
    size_t Beeps;
  } cases[] = {
      {TbsValueType::vtInteger, true, "", "12a", "12", 1}, {TbsValueType::vtInteger, true, "-", "-3", "-3", 1},
      {TbsValueType::vtInteger, true, "", "+4", "+4", 0},  {TbsValueType::vtFloat, true, "", "1.2.5", "1.25", 1},
      {TbsValueType::vtFloat, true, "", "+1", "1", 1},     {TbsValueType::vtInteger, false, "12", "3.", "12", 2},
  };
  // A sign is accepted for integers only ("+4" passes, while a float's "+1" loses its plus), and a
  // second '-' after a leading one is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    TbsSkinSpinEdit* s = Add(0, 0);
    s->SetValueType(c.Type);
    s->SetEditorEnabled(c.EditorEnabled);
    Focus(s);
    // The start text is set directly and the caret is put after it, so the typed keys are
    // appended.
    s->Editor()->SetText(c.Start);
    s->Editor()->SetSelStart(int32_t(c.Start.size()));
    // Clears the beeps first, so only the beeps caused by the typed keys are counted.
    H().ClearBeeps();
    Type(c.Typed);
    EXPECT_EQ(s->Editor()->Text(), c.Result);
    EXPECT_EQ(H().Beeps().size(), c.Beeps);
    delete s;
  }
}

// Typed over a selection, the text replaces it before the key filter looks:
// a sign or separator inside the selection does not refuse its successor,
// one outside it still does.
TEST_F(SkinSpinEdit, TypingOverASelectionReplacesItFirst) {
  struct {
    TbsValueType Type;
    double Min, Max, Start;
    int32_t SelStart, SelLength;  // -1: all
    String Typed, Shown, AfterExit;
    double Value;
    size_t Beeps;
  } cases[] = {
      {TbsValueType::vtInteger, -1000, 1000, -1000, 0, -1, "-500", "-500", "-500", -500, 0},
      {TbsValueType::vtInteger, -100, 100, -50, 0, -1, "-20", "-20", "-20", -20, 0},
      {TbsValueType::vtFloat, -10, 10, -1.5, 0, -1, "-2.5", "-2.5", "-2.50", -2.5, 0},
      // Only the digits selected: the sign before them stays the only one.
      {TbsValueType::vtInteger, -1000, 1000, -10, 1, 2, "-7", "-7", "-7", -7, 1},
      // A digit selected: the separator outside it is still there.
      {TbsValueType::vtFloat, -10, 10, -1.25, 3, 1, ".5", "-1.55", "-1.55", -1.55, 1},
  };
  // Row 4: in "-10", only "10" is selected, so the typed '-' meets the sign left before the
  // selection and is refused; "7" replaces "10". Row 5: in "-1.25", index 3 is the '2', so '.' is
  // refused and '5' replaces it, giving "-1.55".
  for (const auto& c : cases) {
    // The trace label uses std::to_string of a double, so it shows six decimals, such as
    // "-1000.000000".
    SCOPED_TRACE(c.Typed + " over " + std::to_string(c.Start));
    TbsSkinSpinEdit* s = Add(c.Min, c.Max);
    s->SetValueType(c.Type);
    s->SetValue(c.Start);
    Focus(s);
    // A SelLength of -1 means select all; otherwise the exact range is set.
    if (c.SelLength < 0) {
      s->Editor()->SelectAll();
    } else {
      s->Editor()->SetSelStart(c.SelStart);
      s->Editor()->SetSelLength(c.SelLength);
    }
    H().ClearBeeps();
    Type(c.Typed);
    EXPECT_EQ(s->Editor()->Text(), c.Shown);
    EXPECT_DOUBLE_EQ(s->Value(), c.Value);
    EXPECT_EQ(H().Beeps().size(), c.Beeps);
    Other()->SetFocus();
    Pump();
    EXPECT_EQ(s->Editor()->Text(), c.AfterExit);
    delete s;
  }
}

// Events of the inner editor reach the spin edit's handlers with the spin edit as Sender. The
// key-press handler zeroes '8', so only "7" is entered and the value ends at 7.
TEST_F(SkinSpinEdit, EditorEventsComeFromTheSpinEdit) {
  TbsSkinSpinEdit* s = Add(0, 100);
  std::vector<String> log;
  s->OnEditEnter = [&log, s](TObject* Sender) { log.push_back(Sender == s ? "enter" : "?"); };
  s->OnEditExit = [&log, s](TObject* Sender) { log.push_back(Sender == s ? "exit" : "?"); };
  s->OnEditKeyDown = [&log, s](TObject* Sender, uint16_t& Key, TShiftState) {
    if (Sender == s && Key == '7') log.push_back("down 7");
  };
  s->OnEditKeyPress = [&log](TObject*, char32_t& Key) {
    log.push_back("press " + String(1, char(Key)));
    if (Key == '8') Key = 0;  // the handler can drop it
  };
  Focus(s);
  s->Editor()->SelectAll();
  Type("78");
  Other()->SetFocus();
  Pump();
  EXPECT_EQ(log, (std::vector<String>{"enter", "down 7", "press 7", "press 8", "exit"}));
  EXPECT_DOUBLE_EQ(s->Value(), 7);
}

// With the editor disabled, typing such as backspace is refused with a beep, but VK_UP and VK_DOWN
// still step by the increment. A wheel delta of +120 steps down and -120 steps up, so the value
// goes 10, 11, 10, 11, then 9 after two downs.
TEST_F(SkinSpinEdit, EditorDisabledStillStepsByButtonsKeysAndWheel) {
  TbsSkinSpinEdit* s = Add(0, 100);
  s->SetEditorEnabled(false);
  s->SetValue(10);
  Focus(s);
  H().ClearBeeps();
  Press(VK_BACK);
  EXPECT_EQ(s->Editor()->Text(), "10");
  EXPECT_EQ(H().Beeps().size(), 1u);
  Press(VK_UP);
  EXPECT_DOUBLE_EQ(s->Value(), 11);
  // A point 5, 5 inside the editor, used as the position for both wheel turns.
  const TPoint p = At(s->Editor(), 5, 5);
  H().Wheel(p.X, p.Y, 120);
  Pump();
  EXPECT_DOUBLE_EQ(s->Value(), 10) << "a turn away from the user decreases";
  H().Wheel(p.X, p.Y, -120);
  Pump();
  EXPECT_DOUBLE_EQ(s->Value(), 11);
  Press(VK_DOWN);
  Press(VK_DOWN);
  EXPECT_DOUBLE_EQ(s->Value(), 9);
  EXPECT_EQ(s->Editor()->Text(), "9");
}

// Plain layout of a 120 x 20 spin edit: button 0 (103, 2, 118, 10), button
// 1 (103, 10, 118, 18).
TEST_F(SkinSpinEdit, HoldingTheUpButtonRepeatsFrom600MsEvery100Ms) {
  // Holding button 0 does nothing until 600 ms, then steps once every 100 ms: 1 at 600, 2 at 700
  // and 5 at 1000. The release over the button adds one more step, giving 6 steps and 6 log
  // entries.
  TbsSkinSpinEdit* s = Add(0, 100);
  EXPECT_EQ(s->Button(0).R, (TRect{103, 2, 118, 10}));
  EXPECT_EQ(s->Button(1).R, (TRect{103, 10, 118, 18}));
  Down(s, 110, 5);
  struct {
    int32_t Ms;
    double Value;
  } steps[] = {{500, 0}, {599, 0}, {600, 1}, {700, 2}, {1000, 5}};
  int32_t t = 0;
  for (const auto& st : steps) {
    // Advances by the difference from the previous row, so each Ms is a time measured from the
    // press.
    H().AdvanceClock(uint64_t(st.Ms - t));
    t = st.Ms;
    EXPECT_DOUBLE_EQ(s->Value(), st.Value) << st.Ms << " ms";
  }
  Up(s, 110, 5);
  EXPECT_DOUBLE_EQ(s->Value(), 6) << "the release over the button steps once more";
  EXPECT_EQ(Log.size(), 6u);
}

// Button 0 covers rows 2 to 9 and button 1 covers rows 10 to 17, both at columns 103 to 117. So
// (110, 10) hits the down button (value 4), while (118, 5) and (110, 18) miss both buttons and
// keep 5.
TEST_F(SkinSpinEdit, ButtonsExcludeTheirRightAndBottomEdges) {
  struct {
    int32_t X, Y;
    double Value;
  } cases[] = {{110, 12, 4}, {110, 9, 6}, {110, 10, 4}, {117, 5, 6}, {118, 5, 5}, {110, 18, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
    TbsSkinSpinEdit* s = Add(0, 100);
    s->SetValue(5);
    Down(s, c.X, c.Y);
    Up(s, c.X, c.Y);
    EXPECT_DOUBLE_EQ(s->Value(), c.Value);
    delete s;
  }
}

// A click with Increment 0 still fires OnChange once, logging 0. When the type is switched to
// vtInteger, the increment is made whole: 0.4 becomes 1, not 0, and 2.6 becomes 3.
TEST_F(SkinSpinEdit, IncrementZeroStillFiresAndIntegerTypeRoundsIt) {
  TbsSkinSpinEdit* s = Add(0, 100);
  s->SetValueType(TbsValueType::vtFloat);
  s->SetIncrement(0);
  Down(s, 110, 5);
  Up(s, 110, 5);
  EXPECT_EQ(Log, (std::vector<double>{0}));
  s->SetIncrement(0.4);
  s->SetValueType(TbsValueType::vtInteger);
  EXPECT_DOUBLE_EQ(s->Increment(), 1);
  s->SetValueType(TbsValueType::vtFloat);
  s->SetIncrement(2.6);
  s->SetValueType(TbsValueType::vtInteger);
  EXPECT_DOUBLE_EQ(s->Increment(), 3);
}

// From the first line break on, text is dropped, both on paste ("12\r\n3" keeps "12") and on
// SetText ("7\n8" keeps "7").
TEST_F(SkinSpinEdit, PastedLineBreakIsCut) {
  TbsSkinSpinEdit* s = Add(0, 100);
  Focus(s);
  s->Editor()->SelectAll();
  Clipboard()->SetAsText("12\r\n3");
  s->Editor()->PasteFromClipboard();
  Pump();
  EXPECT_EQ(s->Editor()->Text(), "12");
  EXPECT_DOUBLE_EQ(s->Value(), 12);
  s->Editor()->SetText("7\n8");
  EXPECT_EQ(s->Editor()->Text(), "7");
}

}  // namespace

namespace {

// Plain and skinned spin edits at rest, focused, with a hot button,
// disabled, freely sized, and the transparent editor's glyphs over the skin.
TEST_F(SkinSpinEdit, ContactSheetAndTransparentEditor) {
  // Cells 0 to 3 are plain and 4 to 7 skinned. Cell 7 is resized to 30 high with skin sizing off.
  // Cells 3 and 6 are disabled. Cell 1 gets its first character selected before the focus moves on
  // to cell 5.
  Form->SetBounds(50, 50, 420, 120);
  Form->SetColor(clBtnFace);
  struct {
    bool Skinned;
    int32_t X, Y;
    double Value;
  } cells[] = {{false, 10, 10, 1}, {false, 140, 10, 22}, {false, 270, 10, 333}, {false, 10, 40, 4},
               {true, 140, 40, 5}, {true, 270, 40, 66},  {true, 10, 75, 777},   {true, 140, 75, 8}};
  std::vector<TbsSkinSpinEdit*> spins;
  for (const auto& c : cells) {
    TbsSkinSpinEdit* s = Add(0, 1000, TRect{c.X, c.Y, c.X + 120, c.Y + 20});
    if (c.Skinned) s->SetSkinData(Skin.get());
    s->SetValue(c.Value);
    spins.push_back(s);
  }
  spins[7]->SetUseSkinSize(false);
  spins[7]->SetBounds(140, 75, 120, 30);
  spins[3]->SetEnabled(false);
  spins[6]->SetEnabled(false);
  Focus(spins[1]);
  spins[1]->Editor()->SetSelStart(0);
  spins[1]->Editor()->SetSelLength(1);
  Focus(spins[5]);
  // Over the plain up button; entering the control forgets the hot button,
  // the next move finds it again.
  MoveTo(spins[2], 110, 5);
  // The second move, one pixel on, is the one that marks button 0 as hot.
  MoveTo(spins[2], 111, 5);
  EXPECT_TRUE(spins[2]->Button(0).MouseIn);
  // The sheet image is written to a file, and the test only checks that the file exists.
  EXPECT_TRUE(std::filesystem::exists(SaveSheet(Form.get(), "skinspinedit")));

  // Skinned layout: the buttons right of the right-top point move with the
  // width; a freely sized one re-splits them at Top + Bottom div 2.
  EXPECT_EQ(spins[4]->Button(0).R, (TRect{105, 2, 118, 10}));
  EXPECT_EQ(spins[4]->Button(1).R, (TRect{105, 10, 118, 18}));
  // In the 30-high cell 7, the split falls at 16, and button 1 ends at 28.
  EXPECT_EQ(spins[7]->Button(0).R, (TRect{105, 2, 118, 16}));
  EXPECT_EQ(spins[7]->Button(1).R, (TRect{105, 16, 118, 28}));
  // Font colours by state: focused uses EditActiveFont, normal uses EditFont, a disabled skinned
  // control uses EditDisabledFont and a disabled plain one uses clGrayText.
  EXPECT_EQ(spins[5]->Editor()->Font()->Color(), EditActiveFont) << "focused";
  EXPECT_EQ(spins[4]->Editor()->Font()->Color(), EditFont);
  EXPECT_EQ(spins[6]->Editor()->Font()->Color(), EditDisabledFont);
  EXPECT_EQ(spins[3]->Editor()->Font()->Color(), clGrayText);

  // The skinned editor is transparent: right of its short text the skin's
  // client face shows.
  TbsSkinSpinEdit* s = spins[4];
  EXPECT_TRUE(s->Editor()->TransparentText());
  EXPECT_EQ(s->Editor()->Left(), SpinClientRect.Left);
  // Samples 3 pixels left of the editor's right edge at half its height, past the short text,
  // where the skin's face colour must show through.
  EXPECT_EQ(Probe(s->Editor(), s->Editor()->Width() - 3, s->Editor()->Height() / 2), Rgb(SpinFace));
  EXPECT_EQ(Probe(s, 1, 1), Rgb(SpinFace));
}

}  // namespace
