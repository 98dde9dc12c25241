/*
 * Exercises the colour dialog through scripted runs: each test fills a TColorDialog or a flat
 * CHOOSECOLOR, queues actions on a TDialogScript (clicks, typing, key and button presses) that run
 * while the dialog is showing, then runs it modally and checks what came back. The script has to
 * be built before Execute or ChooseColor, because those calls return only once the queued presses
 * have closed the dialog. Cells are located with ColorDialogCellRect, while the hue field and
 * luminance bar are given in dialog units and mapped to pixels. The HLS conversions are also
 * checked directly, apart from any dialog.
 */
#include "platform/vcl/dialogs_color.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/gui/syscolors.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/dialogs_manager.h"
#include "platform/vcl/stdctrls_native.h"
#include "platform/vcl/vcl_testing.h"

namespace {

class DlgColor : public TVclTest {
 protected:
  // Clicks a client point of the dialog (as an idle action).
  static void ClickDialog(HWND h, TPoint p) {
    // Headless clicks take screen coordinates, so the client point is converted first.
    ClientToScreen(h, &p);
    Headless().Click(p.X, p.Y);
  }
  // Integer midpoint, e.g. Left 10 and Right 21 give 15.
  static TPoint CentreOf(const TRect& r) { return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
};

// If the dialog rebuilt the colour from the hue, saturation and luminance it shows, some of these
// would come back off by one; they must match exactly.
TEST_F(DlgColor, UntouchedColorsComeBackExactly) {
  std::vector<TColor> colors;
  for (int32_t i = 0; i < 48; ++i) colors.push_back(TColor(ColorDialogBasicColors()[i]));
  std::mt19937 rng(20261210);
  // The mask keeps the three low bytes, so every random value is a plain RGB COLORREF.
  for (int32_t i = 0; i < 24; ++i) colors.push_back(TColor(rng() & 0xFFFFFF));
  // Colours whose hue and luminance round trip would drift.
  colors.push_back(RGB(1, 2, 3));
  colors.push_back(RGB(254, 255, 253));
  colors.push_back(RGB(127, 128, 129));
  for (size_t i = 0; i < colors.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "colour 0x" << std::hex << colors[i]);
    TColorDialog dlg(nullptr);
    dlg.SetColor(colors[i]);
    // Alternating the option runs about half the colours with the edits shown and half without.
    if (i % 2 == 1) dlg.SetOptions({TColorDialogOption::cdFullOpen});
    TDialogScript script;
    script.Expect(TScriptKind::Color).Caption("Colour").Press(IDOK);
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.Color(), colors[i]);
  }
}

TEST_F(DlgColor, TaskModalRunAndSystemColor) {
  // Owned by App, so it is not deleted here.
  TForm* form = new TForm(App.get());
  form->Show();
  Pump();
  TColorDialog dlg(nullptr);
  dlg.SetColor(clBtnFace);
  int32_t shows = 0, closes = 0;
  HWND handleInside = nullptr;
  bool formEnabledInside = true;
  dlg.OnShow = [&](TObject*) {
    ++shows;
    handleInside = dlg.Handle();
    // Read during OnShow: the owner form must be disabled while the dialog runs and enabled again
    // afterwards.
    formEnabledInside = IsWindowEnabled(form->Handle());
  };
  dlg.OnClose = [&](TObject*) { ++closes; };
  TDialogScript script;
  script.Expect(TScriptKind::Color).Press(IDOK);
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.Color(), TColor(ColorToRGB(clBtnFace)));
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_NE(handleInside, nullptr);
  // The handle exists only while the dialog is open.
  EXPECT_EQ(dlg.Handle(), nullptr);
  EXPECT_FALSE(formEnabledInside);
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
  EXPECT_EQ(GetActiveWindow(), form->Handle());

  COLORREF custom[16] = {};
  CHOOSECOLOR cc;
  // A system colour given to the flat call is also turned into its RGB.
  cc.rgbResult = COLORREF(clWindow);
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  script.Expect(TScriptKind::Color).Press(IDOK);
  ASSERT_TRUE(ChooseColor(&cc));
  EXPECT_EQ(cc.rgbResult, ColorToRGB(clWindow));
}

TEST_F(DlgColor, CustomColorsInAndOut) {
  TColorDialog dlg(nullptr);
  dlg.SetColor(RGB(0x56, 0x34, 0x12));
  // Of the sixteen keys ColorA..ColorP only A and C are readable; B and P are absent and D is not
  // hex.
  dlg.CustomColors()->Add("ColorA=00FF00");
  dlg.CustomColors()->Add("ColorC=123456");
  dlg.CustomColors()->Add("ColorD=not hex");
  dlg.CustomColors()->Add("Other=kept");
  {
    // Untouched: every entry back, missing and unreadable ones as white.
    TDialogScript script;
    script.Expect(TScriptKind::Color).Press(IDOK);
    ASSERT_TRUE(dlg.Execute());
  }
  EXPECT_EQ(dlg.Color(), RGB(0x56, 0x34, 0x12));
  EXPECT_EQ(dlg.CustomColors()->Values("ColorA"), "00FF00");
  // Missing and unreadable keys are written back as white rather than left out.
  EXPECT_EQ(dlg.CustomColors()->Values("ColorB"), "FFFFFF");
  EXPECT_EQ(dlg.CustomColors()->Values("ColorC"), "123456");
  EXPECT_EQ(dlg.CustomColors()->Values("ColorD"), "FFFFFF");
  EXPECT_EQ(dlg.CustomColors()->Values("ColorP"), "FFFFFF");
  EXPECT_EQ(dlg.CustomColors()->Values("Other"), "kept");

  // A colour added goes to the first slot; a click on a slot picks its colour.
  {
    TDialogScript script;
    // Add puts the picked colour into the first slot, overwriting ColorA; the click on cell 48 + 2
    // then makes ColorC's colour the current one.
    script.Expect(TScriptKind::Color)
        .PickColor(RGB(10, 20, 30))
        .Press(COLOR_ADD)
        .Do([](TScriptTarget t, const auto&) {
          ClickDialog(t.Dialog, CentreOf(ColorDialogCellRect(t.Dialog, 48 + 2)));  // the slot of ColorC
        })
        .Press(IDOK);
    ASSERT_TRUE(dlg.Execute());
  }
  // A COLORREF holds red in the low byte, so RGB(10, 20, 30) is written as 1E 14 0A.
  EXPECT_EQ(dlg.CustomColors()->Values("ColorA"), "1E140A");
  EXPECT_EQ(dlg.CustomColors()->Values("ColorC"), "123456");
  EXPECT_EQ(dlg.Color(), TColor(0x123456));

  // The flat array is written back after Cancel too.
  COLORREF custom[16];
  // A distinct value per slot: slot 2 holds 0x020202.
  for (int32_t i = 0; i < 16; ++i) custom[i] = COLORREF(i * 0x10101);
  CHOOSECOLOR cc;
  cc.lpCustColors = custom;
  cc.Flags = CC_FULLOPEN;
  TDialogScript script;
  // The second Add fills the next slot instead of repeating the first, so slots 0 and 1 both hold
  // the colour.
  script.Expect(TScriptKind::Color).PickColor(RGB(9, 8, 7)).Press(COLOR_ADD).Press(COLOR_ADD).Press(IDCANCEL);
  EXPECT_FALSE(ChooseColor(&cc));
  EXPECT_EQ(custom[0], COLORREF(RGB(9, 8, 7)));
  EXPECT_EQ(custom[1], COLORREF(RGB(9, 8, 7)));
  EXPECT_EQ(custom[2], COLORREF(2 * 0x10101));
  EXPECT_EQ(custom[15], COLORREF(15 * 0x10101));
}

TEST_F(DlgColor, ValuesTypedInTheEdits) {
  struct TCase {
    int32_t Id;
    const char* Text;
    // The edit clamps its value once focus leaves, e.g. green 999 becomes 255 and hue 300 becomes
    // 239.
    int32_t Shown;  // what the edit holds once it lost the focus
  };
  struct TTyping {
    COLORREF Start;
    std::vector<TCase> Typed;
    COLORREF Expected;
  };
  // Setting luminance 60 on pure red keeps hue 0 and saturation 240; the grey in the last case
  // keeps its saturation 0 and luminance 38 while only the hue is clamped.
  const TTyping cases[] = {
      {0, {{COLOR_RED, "200", 200}, {COLOR_GREEN, "100", 100}, {COLOR_BLUE, "50", 50}}, COLORREF(RGB(200, 100, 50))},
      {COLORREF(RGB(1, 2, 3)), {{COLOR_GREEN, "999", 255}}, COLORREF(RGB(1, 255, 3))},
      {COLORREF(RGB(255, 0, 0)), {{COLOR_LUM, "60", 60}}, ColorHLSToRGB(THls{0, 60, 240})},
      {COLORREF(RGB(40, 40, 40)),
       {{COLOR_HUE, "80", 80}, {COLOR_SAT, "240", 240}, {COLOR_LUM, "120", 120}},
       ColorHLSToRGB(THls{80, 120, 240})},
      {COLORREF(RGB(40, 40, 40)), {{COLOR_HUE, "300", 239}}, ColorHLSToRGB(THls{239, 38, 0})},
  };
  for (const TTyping& c : cases) {
    SCOPED_TRACE(testing::Message() << "start 0x" << std::hex << c.Start);
    COLORREF custom[16] = {};
    CHOOSECOLOR cc;
    cc.rgbResult = c.Start;
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    TDialogScript script;
    auto& e = script.Expect(TScriptKind::Color);
    for (const TCase& t : c.Typed)
      e.Do([id = t.Id](TScriptTarget s, const auto&) {
         // The edit is focused and its text fully selected, so the typed text replaces the old
         // value rather than adding to it.
         HWND edit = GetDlgItem(s.Dialog, id);
         SetFocus(edit);
         SendMessage(edit, EM_SETSEL, 0, -1);
       }).Type(t.Text);
    std::vector<int32_t> shown;
    // Moving focus to OK makes the last edit lose focus and commit its value; the reads come in a
    // later action, after that has happened.
    e.Do([&](TScriptTarget s, const auto&) { SetFocus(GetDlgItem(s.Dialog, IDOK)); })
        .Do([&](TScriptTarget s, const auto&) {
          // Read as unsigned, matching the 0..255 and 0..240 ranges.
          for (const TCase& t : c.Typed) shown.push_back(int32_t(GetDlgItemInt(s.Dialog, t.Id, nullptr, false)));
        })
        .Press(IDOK);
    ASSERT_TRUE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, c.Expected);
    ASSERT_EQ(shown.size(), c.Typed.size());
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], c.Typed[i].Shown) << c.Typed[i].Text;
  }
}

TEST_F(DlgColor, HueLuminanceAndSaturation) {
  struct TCase {
    COLORREF Rgb;
    THls Hls;
  };
  // Black, white and grey have no hue and report 160; half-intensity red keeps hue and saturation
  // but has luminance 60, half of 120.
  const TCase cases[] = {
      {COLORREF(RGB(255, 0, 0)), {0, 120, 240}},   {COLORREF(RGB(0, 255, 0)), {80, 120, 240}},
      {COLORREF(RGB(0, 0, 255)), {160, 120, 240}}, {COLORREF(RGB(255, 255, 255)), {160, 240, 0}},
      {COLORREF(RGB(0, 0, 0)), {160, 0, 0}},       {COLORREF(RGB(128, 128, 128)), {160, 120, 0}},
      {COLORREF(RGB(128, 0, 0)), {0, 60, 240}},    {COLORREF(RGB(255, 128, 255)), {200, 180, 240}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "0x" << std::hex << c.Rgb);
    EXPECT_EQ(ColorRGBToHLS(c.Rgb), c.Hls);
  }
  // Exact round trips are checked only for these pure colours; others may drift by a step in HLS.
  for (COLORREF rgb : {COLORREF(RGB(255, 0, 0)), COLORREF(RGB(0, 255, 0)), COLORREF(RGB(0, 0, 255)),
                       COLORREF(RGB(255, 255, 255)), COLORREF(RGB(0, 0, 0)), COLORREF(RGB(255, 255, 0))})
    EXPECT_EQ(ColorHLSToRGB(ColorRGBToHLS(rgb)), rgb);
}

TEST_F(DlgColor, MouseOnGridFieldAndBar) {
  COLORREF custom[16] = {};
  CHOOSECOLOR cc;
  cc.lpCustColors = custom;
  cc.Flags = CC_FULLOPEN;
  THls afterField, afterBar;
  TDialogScript script;
  script.Expect(TScriptKind::Color)
      .Do([](TScriptTarget t, const auto&) { ClickDialog(t.Dialog, CentreOf(ColorDialogCellRect(t.Dialog, 21))); })
      .Do([&](TScriptTarget t, const auto&) {
        EXPECT_EQ(GetDlgItemInt(t.Dialog, COLOR_BLUE, nullptr, false), 255u);
        EXPECT_EQ(GetDlgItemInt(t.Dialog, COLOR_RED, nullptr, false), 0u);
        // A click in the hue and saturation field: a quarter across, at the top.
        TRect field{152, 4, 270, 118};
        MapDialogRect(t.Dialog, &field);
        ClickDialog(t.Dialog, TPoint{field.Left + field.Width() / 4, field.Top});
      })
      .Do([&](TScriptTarget t, const auto&) {
        afterField = THls{int32_t(GetDlgItemInt(t.Dialog, COLOR_HUE, nullptr, false)),
                          int32_t(GetDlgItemInt(t.Dialog, COLOR_LUM, nullptr, false)),
                          int32_t(GetDlgItemInt(t.Dialog, COLOR_SAT, nullptr, false))};
        // A quarter down the bar, where the top is brightest, should give luminance near 240 * 3 /
        // 4 = 180, with hue and saturation kept.
        TRect bar{276, 4, 284, 118};
        MapDialogRect(t.Dialog, &bar);
        ClickDialog(t.Dialog, TPoint{bar.Left + 2, bar.Top + bar.Height() / 4});
      })
      .Do([&](TScriptTarget t, const auto&) {
        afterBar = THls{int32_t(GetDlgItemInt(t.Dialog, COLOR_HUE, nullptr, false)),
                        int32_t(GetDlgItemInt(t.Dialog, COLOR_LUM, nullptr, false)),
                        int32_t(GetDlgItemInt(t.Dialog, COLOR_SAT, nullptr, false))};
      })
      .Press(IDOK);
  ASSERT_TRUE(ChooseColor(&cc));
  EXPECT_NEAR(afterField.H, 60, 1);
  EXPECT_EQ(afterField.S, 240);
  EXPECT_EQ(afterField.L, 120);  // the luminance of the blue before
  EXPECT_EQ(afterBar.H, afterField.H);
  EXPECT_EQ(afterBar.S, 240);
  EXPECT_NEAR(afterBar.L, 180, 2);
  // OK returns the RGB built from the HLS last set by the bar.
  EXPECT_EQ(cc.rgbResult, ColorHLSToRGB(afterBar));
}

TEST_F(DlgColor, FlagsAndStructure) {
  COLORREF custom[16] = {};
  struct TCase {
    uint32_t Flags;
    bool EditsShown;
    bool MixEnabled;
    bool Help;
  };
  // Help appears only with CC_SHOWHELP; CC_PREVENTFULLOPEN wins over CC_FULLOPEN, hiding the edits
  // and disabling the mix button.
  const TCase cases[] = {
      {0, false, true, false},
      {CC_FULLOPEN, true, false, false},
      {CC_PREVENTFULLOPEN | CC_SHOWHELP, false, false, true},
      {CC_FULLOPEN | CC_PREVENTFULLOPEN, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.Flags);
    CHOOSECOLOR cc;
    cc.lpCustColors = custom;
    cc.Flags = c.Flags;
    TDialogScript script;
    script.Expect(TScriptKind::Color)
        .Do([&](TScriptTarget t, const auto&) {
          EXPECT_EQ(IsWindowVisible(GetDlgItem(t.Dialog, COLOR_RED)), c.EditsShown);
          EXPECT_EQ(IsWindowEnabled(GetDlgItem(t.Dialog, COLOR_MIX)), c.MixEnabled);
          EXPECT_EQ(GetDlgItem(t.Dialog, kColorHelpId) != nullptr, c.Help);
          EXPECT_NE(GetFocus(), nullptr);
        })
        .Key(VK_ESCAPE);
    EXPECT_FALSE(ChooseColor(&cc));
  }
  // "Define Custom Colours >>" widens the dialog and shows the edits.
  CHOOSECOLOR cc;
  cc.lpCustColors = custom;
  TRect before, after;
  TDialogScript script;
  script.Expect(TScriptKind::Color)
      .Do([&](TScriptTarget t, const auto&) { GetWindowRect(t.Dialog, &before); })
      .Press(COLOR_MIX)
      .Do([&](TScriptTarget t, const auto&) {
        GetWindowRect(t.Dialog, &after);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(t.Dialog, COLOR_BLUE)));
      })
      .Press(IDCANCEL);
  EXPECT_FALSE(ChooseColor(&cc));
  // Opening the custom-colour part makes the dialog more than half again as wide.
  EXPECT_GT(after.Width(), before.Width() * 3 / 2);

  // A wrong structure size or no custom colours: no dialog.
  CHOOSECOLOR bad;
  bad.lpCustColors = custom;
  // Anything but sizeof(CHOOSECOLOR) is refused.
  bad.lStructSize = 12;
  EXPECT_FALSE(ChooseColor(&bad));
  // lpCustColors defaults to null, which is refused too.
  CHOOSECOLOR none;
  EXPECT_FALSE(ChooseColor(&none));
}

TEST_F(DlgColor, HookSeesInitAndMayRefuseOk) {
  struct THookLog {
    LPARAM InitParam = 0;
    int32_t OkAsked = 0;
  };
  // The hook must be a captureless lambda to convert to LPCCHOOKPROC, so it reaches the log
  // through this static.
  static THookLog* log = nullptr;
  THookLog l;
  log = &l;
  COLORREF custom[16] = {};
  CHOOSECOLOR cc;
  cc.lpCustColors = custom;
  cc.Flags = CC_ENABLEHOOK | CC_RGBINIT;
  cc.rgbResult = COLORREF(RGB(9, 9, 9));
  cc.lpfnHook = [](HWND, uint32_t msg, WPARAM, LPARAM lParam) -> intptr_t {
    if (msg == WM_INITDIALOG) log->InitParam = lParam;
    // Returning non-zero to COLOROKSTRING keeps the dialog open: the first OK is refused, the
    // second accepted.
    if (msg == RegisterWindowMessage(COLOROKSTRING)) return ++log->OkAsked == 1 ? 1 : 0;  // refuse once
    return 0;
  };
  bool openAfterRefusal = false;
  TDialogScript script;
  script.Expect(TScriptKind::Color)
      .Press(IDOK)
      .Do([&](TScriptTarget t, const auto&) {
        openAfterRefusal = IsWindowVisible(t.Dialog);
        // SETRGBSTRING replaces the initial RGB(9, 9, 9), so the accepted OK returns RGB(1, 2, 3).
        SendMessage(t.Dialog, RegisterWindowMessage(SETRGBSTRING), 0, LPARAM(RGB(1, 2, 3)));
      })
      .Press(IDOK);
  ASSERT_TRUE(ChooseColor(&cc));
  EXPECT_EQ(l.InitParam, reinterpret_cast<LPARAM>(&cc));
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(l.OkAsked, 2);
  EXPECT_EQ(cc.rgbResult, COLORREF(RGB(1, 2, 3)));
  // Cleared so the static does not point at l once the test ends.
  log = nullptr;
}

}  // namespace
