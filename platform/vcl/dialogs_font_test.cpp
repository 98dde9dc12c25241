/*
 * Tests for the font dialog, through both ChooseFont and TFontDialog::Execute. Each test first
 * builds a TDialogScript whose steps run, in the order they are chained, once the modal dialog
 * appears: they read combo lists, pick or type values, press buttons and end with OK or Cancel.
 * The script must exist before ChooseFont or Execute is called, because those calls do not return
 * until the dialog closes. The checks cover the family list against fc-list, fonts coming back
 * unchanged, size limits, refusals, Apply, the sample's colours and the hook.
 */
#include "platform/vcl/dialogs_font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/gui/syscolors.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/dialogs_manager.h"
#include "platform/vcl/stdctrls_native.h"
#include "platform/vcl/vcl_testing.h"

namespace {

class DlgFont : public TVclTest {};

// Reads every item of a dialog's combo box by index, in list order.
std::vector<String> ComboItems(HWND h, int32_t id) {
  std::vector<String> items;
  const LRESULT n = SendDlgItemMessage(h, id, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // One extra char for the terminating NUL that CB_GETLBTEXT writes; the resize after the call
    // drops it again.
    String t(size_t(SendDlgItemMessage(h, id, CB_GETLBTEXTLEN, WPARAM(i), 0)) + 1, '\0');
    SendDlgItemMessage(h, id, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t.data()));
    t.resize(t.size() - 1);
    items.push_back(t);
  }
  return items;
}

// A family the list holds that differs from the fonts the tests start from.
String ListedFamily() {
  // Prefers a few common families and falls back to the last listed one; an empty String means
  // fontconfig listed nothing, which callers assert against.
  const std::vector<String> families = FontDialogFamilies();
  for (const char* f : {"Liberation Serif", "DejaVu Serif", "DejaVu Sans"})
    if (std::find(families.begin(), families.end(), f) != families.end()) return f;
  return families.empty() ? String() : families.back();
}

TEST_F(DlgFont, FamilyListIsFontconfigsScalableFamilies) {
  // Outside CI a machine without fc-list skips the test, while under CI (the CI variable is set)
  // the test fails instead.
  if (!std::filesystem::exists("/usr/bin/fc-list")) {
    if (std::getenv("CI") != nullptr) FAIL() << "fc-list is not installed (package fontconfig)";
    GTEST_SKIP() << "fc-list not installed";
  }
  // First family name of each line; "\," and "\-" are fc-list's escapes.
  std::set<String> expected;
  // Builds the expected set independently of the dialog, from fc-list's scalable families.
  FILE* p = popen("fc-list :scalable=true family 2>/dev/null", "r");
  ASSERT_NE(p, nullptr);
  char line[1024];
  while (fgets(line, sizeof line, p) != nullptr) {
    String name;
    // Keeps only the first family name of a line, unescaping backslashes: "DejaVu Sans,DejaVu Sans
    // Light\n" gives "DejaVu Sans", and "A\,B,C" gives "A,B".
    for (const char* c = line; *c != 0 && *c != '\n'; ++c) {
      if (*c == '\\' && c[1] != 0) {
        name += *++c;
        continue;
      }
      if (*c == ',') break;
      name += *c;
    }
    if (!name.empty()) expected.insert(name);
  }
  pclose(p);
  ASSERT_FALSE(expected.empty());

  std::vector<String> listed;
  LOGFONT lf;
  CHOOSEFONT cf;
  cf.lpLogFont = &lf;
  TDialogScript script;
  // Reads the family list while the dialog is open, then cancels; the list is compared after
  // ChooseFont returns.
  script.Expect(TScriptKind::Font)
      .Do([&](TScriptTarget t, const auto&) { listed = ComboItems(t.Dialog, kFontFamilyId); })
      .Press(IDCANCEL);
  EXPECT_FALSE(ChooseFont(&cf));
  // Comparing as sets checks membership only, so the size check on the next line is what catches a
  // duplicate.
  EXPECT_EQ(std::set<String>(listed.begin(), listed.end()), expected);
  EXPECT_EQ(listed.size(), expected.size());  // each family once
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(),
                             [](const String& a, const String& b) { return CompareText(a, b) < 0; }));
}

TEST_F(DlgFont, UntouchedFontComesBackExactly) {
  struct TCase {
    const char* Name;
    int32_t Height;
    TFontStyles Style;
    TColor Color;
  };
  // Heights are in pixels, negative for a character height: -24 px is 24*72/96 = 18 pt at 96 dpi,
  // and -14 px is 10.5 pt, which no size entry holds; a positive height keeps its cell-height
  // meaning.
  const TCase cases[] = {
      {"Verdana", -24, {TFontStyle::fsBold}, RGB(10, 20, 30)},  // 18 pt
      {"Tahoma", -11, {TFontStyle::fsItalic}, clWindowText},
      {"Arial", -14, {TFontStyle::fsUnderline, TFontStyle::fsStrikeOut}, clRed},  // 10.5 pt
      {"Liberation Sans", 20, {}, RGB(1, 2, 3)},                                  // a cell height
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFontDialog dlg(nullptr);
    dlg.Font()->SetName(c.Name);
    dlg.Font()->SetHeight(c.Height);
    dlg.Font()->SetStyle(c.Style);
    dlg.Font()->SetColor(c.Color);
    TDialogScript script;
    // The script only checks the caption and that the face name shows, then presses OK without
    // touching anything.
    script.Expect(TScriptKind::Font).Caption("Font").Text(c.Name).Press(IDOK);
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.Font()->Name(), c.Name);
    EXPECT_EQ(dlg.Font()->Height(), c.Height);
    EXPECT_EQ(dlg.Font()->Style(), c.Style);
    EXPECT_EQ(dlg.Font()->Color(), c.Color);
  }
  // The flat call reports the size in tenths and the font type.
  LOGFONT lf;
  lf.lfFaceName = "Verdana";
  lf.lfHeight = -24;
  // Weight 600 is not exactly bold, yet it must come back as 600 while nFontType reports bold.
  lf.lfWeight = 600;
  CHOOSEFONT cf;
  cf.lpLogFont = &lf;
  cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  cf.rgbColors = COLORREF(RGB(10, 20, 30));
  TDialogScript script;
  script.Expect(TScriptKind::Font).Press(IDOK);
  ASSERT_TRUE(ChooseFont(&cf));
  EXPECT_EQ(lf.lfFaceName, "Verdana");
  EXPECT_EQ(lf.lfHeight, -24);
  EXPECT_EQ(lf.lfWeight, 600);
  // iPointSize is in tenths: 18 pt from -24 px gives 180.
  EXPECT_EQ(cf.iPointSize, 180);
  EXPECT_EQ(cf.rgbColors, COLORREF(RGB(10, 20, 30)));
  EXPECT_EQ(cf.nFontType, SCREEN_FONTTYPE | BOLD_FONTTYPE);
}

TEST_F(DlgFont, PickedFromTheListsUnderFontconfigsName) {
  const String family = ListedFamily();
  ASSERT_FALSE(family.empty());
  TFontDialog dlg(nullptr);
  dlg.Font()->SetName("Verdana");
  dlg.Font()->SetSize(18);
  dlg.Font()->SetColor(clTeal);
  TDialogScript script;
  // Picking 24 pt must give a height of -(24*96/72) = -32, while the colour set before the run
  // stays clTeal because the effects are not touched.
  script.Expect(TScriptKind::Font).PickFont(family, "Bold Italic", "24").Press(IDOK);
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.Font()->Name(), family);
  EXPECT_EQ(dlg.Font()->Size(), 24);
  EXPECT_EQ(dlg.Font()->Height(), -32);
  EXPECT_EQ(dlg.Font()->Style(), (TFontStyles{TFontStyle::fsBold, TFontStyle::fsItalic}));
  EXPECT_EQ(dlg.Font()->Color(), clTeal);

  // Typing a listed name in another case takes the list's spelling; the
  // effects change strike-out and colour.
  TDialogScript typed;
  typed.Expect(TScriptKind::Font)
      .Do([](TScriptTarget t, const auto&) {
        // The family combo's edit is a child of the combo; selecting all of its text makes the
        // typed name replace it.
        HWND edit = GetDlgItem(GetDlgItem(t.Dialog, kFontFamilyId), kComboEditId);
        SetFocus(edit);
        SendMessage(edit, EM_SETSEL, 0, -1);
      })
      .Type(UpperCase(family))
      .Press(kFontStrikeOutId)
      .Do([](TScriptTarget t, const auto&) {
        HWND colors = GetDlgItem(t.Dialog, kFontColorId);
        SetFocus(colors);
        const LRESULT i = SendMessage(colors, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("Red"));
        // Selects the entry just above Red so that the Down key that follows moves onto Red the
        // way a user's keystroke would.
        SendMessage(colors, CB_SETCURSEL, WPARAM(i - 1), 0);
      })
      .Key(VK_DOWN)
      .Press(IDOK);
  // Changing the name before the second run shows that the typed family, not a value left over
  // from the first run, is what comes back.
  dlg.Font()->SetName("Tahoma");
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.Font()->Name(), family);
  EXPECT_TRUE(dlg.Font()->Style().Contains(TFontStyle::fsStrikeOut));
  EXPECT_EQ(dlg.Font()->Color(), clRed);
}

// A refused OK shows a box over the dialog; the box's script then cancels
// the dialog through its own Cancel command.
void ExpectRefusal(TDialogScript& script, HWND& dialog, const String& text) {
  // The refusal box's script runs after the font dialog's OK step; it posts Cancel to the
  // still-visible dialog and then presses Enter on the box, so the dialog closes with Cancel once
  // the box is gone.
  script.ExpectMessageBox()
      .Caption("Font")
      .Text(text)
      .Do([&dialog](TScriptTarget, const auto&) {
        EXPECT_TRUE(IsWindowVisible(dialog));
        PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      })
      .Key(VK_RETURN);
}

TEST_F(DlgFont, SizeLimits) {
  struct TCase {
    const char* Typed;
    const char* Refusal;  // nullptr: accepted
  };
  const TCase cases[] = {
      {"30", "between 10 and 20"},
      {"9", "between 10 and 20"},
      {"big", "must be a number"},
      {"20", nullptr},
      {"10", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    TFontDialog dlg(nullptr);
    // With fdLimitSize only the standard sizes from 10 to 20 are offered, which the expected list
    // checks.
    dlg.SetOptions({TFontDialogOption::fdEffects, TFontDialogOption::fdLimitSize});
    dlg.SetMinFontSize(10);
    dlg.SetMaxFontSize(20);
    dlg.Font()->SetSize(14);
    std::vector<String> sizes;
    HWND dialog = nullptr;
    TDialogScript script;
    script.Expect(TScriptKind::Font)
        .Do([&](TScriptTarget t, const auto&) {
          dialog = t.Dialog;
          sizes = ComboItems(t.Dialog, kFontSizeId);
        })
        .PickFont(String(), String(), c.Typed)
        .Press(IDOK);
    // A refused size adds a second script for the box and leaves the font at its starting 14 pt;
    // an accepted one sets Size to atoi of the typed text.
    if (c.Refusal != nullptr) ExpectRefusal(script, dialog, c.Refusal);
    EXPECT_EQ(dlg.Execute(), c.Refusal == nullptr);
    EXPECT_EQ(sizes, (std::vector<String>{"10", "11", "12", "14", "16", "18", "20"}));
    EXPECT_EQ(dlg.Font()->Size(), c.Refusal == nullptr ? atoi(c.Typed) : 14);
  }
}

TEST_F(DlgFont, ForceFontExist) {
  struct TCase {
    const char* Name;
    bool Force;
    bool Refused;
  };
  const TCase cases[] = {
      {"No Such Family 37", true, true},
      {"No Such Family 37", false, false},  // comes back unchanged
      {"Verdana", true, false},             // the drawing layer's substitution knows it
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Name << (c.Force ? " forced" : ""));
    TFontDialog dlg(nullptr);
    // Without Force the options stay at the default set, which contains only fdEffects.
    if (c.Force) dlg.SetOptions({TFontDialogOption::fdEffects, TFontDialogOption::fdForceFontExist});
    dlg.Font()->SetName(c.Name);
    HWND dialog = nullptr;
    TDialogScript script;
    script.Expect(TScriptKind::Font).Do([&](TScriptTarget t, const auto&) { dialog = t.Dialog; }).Press(IDOK);
    if (c.Refused) ExpectRefusal(script, dialog, "not installed");
    EXPECT_EQ(dlg.Execute(), !c.Refused);
    // The name comes back unchanged whether the dialog refuses or accepts.
    EXPECT_EQ(dlg.Font()->Name(), c.Name);
  }
}

TEST_F(DlgFont, ApplyEffectsAndSample) {
  const String family = ListedFamily();
  TFontDialog dlg(nullptr);
  dlg.SetOptions({TFontDialogOption::fdEffects, TFontDialogOption::fdApplyButton});
  dlg.Font()->SetName("Verdana");
  dlg.Font()->SetSize(28);
  dlg.Font()->SetColor(RGB(200, 0, 0));
  String applied;
  HWND appliedWnd = nullptr;
  // Font already holds the picked family when OnApply runs, and Wnd is the dialog's window.
  dlg.OnApply = [&](TObject*, HWND Wnd) {
    applied = dlg.Font()->Name();
    appliedWnd = Wnd;
  };
  int32_t reddish = 0;
  HWND shown = nullptr;
  TDialogScript script;
  script.Expect(TScriptKind::Font)
      .Do([&](TScriptTarget t, const auto&) {
        shown = t.Dialog;
        UpdateWindow(t.Dialog);
        std::unique_ptr<TBitmap> pixels = WindowPixels(t.Dialog, false);
        // The area scanned, given in dialog units; MapDialogRect turns it into pixels of this
        // dialog.
        TRect sample{98, 102, 258, 154};
        MapDialogRect(t.Dialog, &sample);
        for (int32_t y = sample.Top; y < sample.Bottom; ++y)
          for (int32_t x = sample.Left; x < sample.Right; ++x) {
            const TColor c = pixels->Canvas()->Pixels(x, y);
            // Counts strongly red pixels, since the font colour RGB(200, 0, 0) should show in the
            // sample.
            if (GetRValue(c) > 150 && GetGValue(c) < 60 && GetBValue(c) < 60) ++reddish;
          }
      })
      .PickFont(family)
      .Press(kFontApplyId)
      .Press(IDCANCEL);
  // Apply does not close the dialog, so Cancel still makes Execute return false after OnApply has
  // run.
  EXPECT_FALSE(dlg.Execute());
  EXPECT_GT(reddish, 20);  // the sample is drawn in the font's colour
  EXPECT_EQ(applied, family);
  EXPECT_EQ(appliedWnd, shown);

  // Without effects there is no strike-out, underline or colour to choose.
  LOGFONT lf;
  CHOOSEFONT cf;
  cf.lpLogFont = &lf;
  // Without CF_EFFECTS rgbColors must pass through untouched.
  cf.rgbColors = COLORREF(RGB(5, 6, 7));
  TDialogScript plain;
  plain.Expect(TScriptKind::Font)
      .Do([](TScriptTarget t, const auto&) {
        for (int32_t id : {kFontStrikeOutId, kFontUnderlineId, kFontColorId, kFontApplyId})
          EXPECT_EQ(GetDlgItem(t.Dialog, id), nullptr) << id;
      })
      .Press(IDOK);
  ASSERT_TRUE(ChooseFont(&cf));
  EXPECT_EQ(cf.rgbColors, COLORREF(RGB(5, 6, 7)));
  // Without CF_INITTOLOGFONTSTRUCT the dialog starts on the first listed family at 10 pt, reported
  // as 100 tenths.
  EXPECT_EQ(lf.lfFaceName, FontDialogFamilies().front());
  EXPECT_EQ(cf.iPointSize, 100);
}

// The sample stays readable whatever colour the font has: white or a pale
// colour is shown on a dark ground, a dark one on the dialog's face.
TEST_F(DlgFont, TheSampleIsReadableInAnyColour) {
  // Weighted brightness from 0 to 255, with green weighted most: white gives 255 and yellow gives
  // (299+587)*255/1000 = 225.
  const auto brightness = [](COLORREF c) {
    return (299 * int32_t(GetRValue(c)) + 587 * int32_t(GetGValue(c)) + 114 * int32_t(GetBValue(c))) / 1000;
  };
  for (const COLORREF c : {RGB(255, 255, 255), RGB(255, 255, 0), RGB(192, 192, 192), RGB(0, 255, 255),
                           RGB(128, 128, 128), RGB(0, 0, 0), RGB(128, 0, 0), RGB(0, 0, 255)}) {
    SCOPED_TRACE(testing::Message() << "colour 0x" << std::hex << c);
    // Every colour must differ from its ground by at least 80 brightness steps.
    EXPECT_GE(std::abs(brightness(FontSampleGround(c)) - brightness(c)), 80);
  }
  // Dark colours such as black and dark red keep the dialog's face colour as their ground.
  EXPECT_EQ(FontSampleGround(RGB(0, 0, 0)), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(FontSampleGround(RGB(128, 0, 0)), GetSysColor(COLOR_BTNFACE));

  // White, as a watermark's text usually is: white letters on a dark ground.
  TFontDialog dlg(nullptr);
  dlg.Font()->SetName("Arial");
  dlg.Font()->SetSize(28);
  dlg.Font()->SetColor(clWhite);
  int32_t white = 0, ground = 0;
  TDialogScript script;
  script.Expect(TScriptKind::Font)
      .Do([&](TScriptTarget t, const auto&) {
        UpdateWindow(t.Dialog);
        std::unique_ptr<TBitmap> pixels = WindowPixels(t.Dialog, false);
        ASSERT_TRUE(pixels != nullptr);
        EXPECT_TRUE(SavePng(*pixels, (ArtifactDir() / "font-dialog-white-sample.png").string()));
        TRect sample{98, 102, 258, 154};
        MapDialogRect(t.Dialog, &sample);
        // Shrinking by three pixels on each side keeps the edges of the scanned area out of the
        // counts.
        InflateRect(sample, -3, -3);
        for (int32_t y = sample.Top; y < sample.Bottom; ++y)
          for (int32_t x = sample.Left; x < sample.Right; ++x) {
            // Masking to the low 24 bits drops any high byte before the comparison with RGB
            // values.
            const COLORREF p = COLORREF(pixels->Canvas()->Pixels(x, y)) & 0xFFFFFF;
            if (p == RGB(255, 255, 255)) ++white;
            if (brightness(p) < 100) ++ground;
          }
      })
      .Press(IDCANCEL);
  EXPECT_FALSE(dlg.Execute());
  EXPECT_GT(white, 20);     // the letters
  EXPECT_GT(ground, 1000);  // on a dark ground
}

TEST_F(DlgFont, HookAndCurrentFont) {
  // The hook is a captureless lambda turned into a function pointer, so what it records must live
  // in statics.
  static LPARAM initParam = 0;
  static LOGFONT fromHook;
  LOGFONT lf;
  lf.lfFaceName = "Verdana";
  lf.lfHeight = -16;
  CHOOSEFONT cf;
  cf.lpLogFont = &lf;
  cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_ENABLEHOOK;
  cf.lpfnHook = [](HWND, uint32_t msg, WPARAM, LPARAM lParam) -> intptr_t {
    if (msg == WM_INITDIALOG) initParam = lParam;
    return 0;
  };
  TDialogScript script;
  script.Expect(TScriptKind::Font)
      .PickFont(String(), "Italic", "20")
      .Do([&](TScriptTarget t, const auto&) {
        SendMessage(t.Dialog, WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(&fromHook));
      })
      .Press(IDCANCEL);
  EXPECT_FALSE(ChooseFont(&cf));
  // At WM_INITDIALOG the hook's lParam is the caller's CHOOSEFONT.
  EXPECT_EQ(initParam, reinterpret_cast<LPARAM>(&cf));
  EXPECT_EQ(fromHook.lfFaceName, "Verdana");
  EXPECT_EQ(fromHook.lfItalic, 1);
  // The dialog's current font reports 20 pt as -MulDiv(20, 96, 72) = -27 px, because MulDiv rounds
  // 26.67 up.
  EXPECT_EQ(fromHook.lfHeight, -MulDiv(20, 96, 72));
  EXPECT_EQ(lf.lfHeight, -16);  // Cancel leaves the caller's font alone

  CHOOSEFONT bad;
  bad.lpLogFont = &lf;
  // A wrong lStructSize makes ChooseFont fail, as does a CHOOSEFONT without a LOGFONT below.
  bad.lStructSize = 8;
  EXPECT_FALSE(ChooseFont(&bad));
  CHOOSEFONT none;
  EXPECT_FALSE(ChooseFont(&none));
}

}  // namespace
