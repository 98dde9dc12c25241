/*
 * Lays out text in TIETextControl and checks the character positions (CharX, CharY), the rows, the
 * caret place, the collected text, the growth callback and a captured window picture. Most tests
 * lay out through PaintText into an off-screen bitmap; the last ones paint a real window by
 * pumping messages. The fixture uses a monospaced font, so every expected position is a multiple
 * of one character width W. It also uses a clear box, for which DrawBox sets the frame width to 0,
 * so text starts at X0 = 4. The mixed-format test saves a PNG and checks it with pngcheck when
 * that tool is installed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "imaging/views/vector/ietextc.h"
#include "imaging/views/vector/ietextc_testing.h"
#include "imaging/views/vector/textlocale.h"
#include "platform/gui/win_caret.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/tempdir_testing.h"

namespace {

class IETextLayout : public TTextTest {
 public:
  void SetUp() override {
    TTextTest::SetUp();
    Editor->BoxBackground()->SetStyle(TBrushStyle::bsClear);  // no frame: the text starts at x 4
    Surface.SetPixelFormat(TPixelFormat::pf24bit);
    Surface.SetSize(600, 300);
    Surface.Canvas()->Font()->SetName("DejaVu Sans Mono");
    Surface.Canvas()->Font()->SetHeight(-16);
    W = Surface.Canvas()->TextWidth("a");
    // Every expected position below is a multiple of W, so the fixture stops at once when the
    // probe string does not measure two widths.
    ASSERT_EQ(Surface.Canvas()->TextWidth("\xC3\xA9 "), 2 * W);  // monospaced
  }
  // EditMode is false, so BaselineLimit uses the given height of 300 and the control never grows.
  void Render(TIETextControl* Control, int32_t Width) { Control->PaintText(Surface.Canvas(), 0, 0, Width, 300, false); }
  // Index of the first character of the second row, -1 when there is one row.
  int32_t SecondRow(TIETextControl* Control) {
    // A row change is found by comparing each character's CharY with that of character 0.
    for (int32_t i = 1; i < Control->Length(); ++i)
      if (Control->CharY(i) > Control->CharY(0)) return i;
    return -1;
  }

  TBitmap Surface;
  int32_t W = 0;
};

TEST(TextLocale, WideLineBreakFollowsThePrimaryLanguage) {
  // The default primary language gives no wide line break. Each row then sets a language and
  // checks whether the wide break is on; the table ends on English.
  EXPECT_EQ(IEPrimaryLanguage(), LANG_ENGLISH);
  EXPECT_FALSE(IEWideLineBreak());
  const struct {
    uint16_t Language;
    bool Wide;
  } rows[] = {{LANG_JAPANESE, true}, {LANG_CHINESE, true}, {0x07, false}, {LANG_ENGLISH, false}};
  for (const auto& r : rows) {
    IESetPrimaryLanguage(r.Language);
    EXPECT_EQ(IEWideLineBreak(), r.Wide) << r.Language;
  }
  EXPECT_FALSE(IsDBCSLeadByte(0x81));
}

TEST_F(IETextLayout, LinesBreakAtSpacesAndWithTheWideBreakBeforeHighBytes) {
  struct Row {
    const char* Text;
    uint16_t Language;
    int32_t SecondRow;
  };
  // A width of 6W + 5 gives AreaW = 6W + 1. MeasureLine breaks when x + w + 2 >= AreaW, so the
  // sixth character (x = 5W) overflows. For "aaa bbb", BreakBefore walks back from 5 to the space
  // at 3 and ends the line at 4. With the wide break, it stops at the high byte at index 2.
  const Row rows[] = {
      {"aaa bbb", LANG_ENGLISH, 4},  // after the space, which stays on the line
      {"aaaaaaa", LANG_ENGLISH, 5},  // no space: before the overflowing character
      {"aa\xE9"
       "bbbb",
       LANG_ENGLISH, 5},
      {"aa\xE9"
       "bbbb",
       LANG_JAPANESE, 2},  // before the byte of 128 or more
      {"aa\nbb", LANG_ENGLISH, 3},
  };
  for (const Row& r : rows) {
    const uint16_t previous = IESetPrimaryLanguage(r.Language);
    auto restore = ScopeExit([previous] { IESetPrimaryLanguage(previous); });
    auto* control = new TIETextControl(Form.get());
    control->BoxBackground()->SetStyle(TBrushStyle::bsClear);
    control->Font()->SetName("DejaVu Sans Mono");
    control->Font()->SetHeight(-16);
    TIETextContent c;
    c.Text = r.Text;
    control->Lend(std::move(c));
    Render(control, 6 * W + 5);  // six characters reach the area's width
    EXPECT_EQ(SecondRow(control), r.SecondRow) << r.Text << " " << r.Language;
    // The second row starts again at x 4 and character 1 is at 4 + W, so left alignment adds no
    // offset.
    EXPECT_EQ(control->CharX(r.SecondRow), 4) << r.Text;
    EXPECT_EQ(control->CharX(1), 4 + W);
  }
  // A character wider than the whole area stops the layout.
  Load("a", {Format(-16)});
  // The area is W + 1 wide, and the first character already meets the overflow test (W + 2 >= W +
  // 1). Measure therefore fails and its CharX stays -1.
  Render(Editor, W + 5);
  EXPECT_EQ(Editor->CharX(0), -1);
}

TEST_F(IETextLayout, AlignmentAndJustification) {
  // The width 8W + 5 gives AreaW = area = 8W + 1. For "ab" (2W wide), right alignment shifts by
  // area - 2W - 1, and centring shifts by half of that.
  const int32_t width = 8 * W + 5, area = 8 * W + 1;
  struct Row {
    uint8_t Alignment;
    int32_t FirstX;
  };
  for (const Row r : {Row{0, 4}, Row{1, 4 + area - 2 * W - 1}, Row{2, 4 + (area - 2 * W - 1) / 2}}) {
    Load("ab", {Format(-16, 0, clBlack, r.Alignment)});
    Render(Editor, width);
    EXPECT_EQ(Editor->CharX(0), r.FirstX) << int(r.Alignment);
  }
  // Justified: the room a line leaves goes to the spaces between its words,
  // so it ends where a right-aligned line ends and no word is torn apart.
  const int32_t room = area - 1 - 6 * W;
  struct Just {
    const char* Text;
    std::vector<int32_t> X;  // of the characters 0, 1, ...
  };
  const Just rows[] = {
      {"aa bb cc dd\nee", {0, W, 2 * W, 3 * W + room, 4 * W + room, 5 * W + room, 0, W, 2 * W, 3 * W, 4 * W}},
      {"a b c dddddddd", {0, W, 2 * W + room / 2, 3 * W + room / 2, 4 * W + room, 5 * W + room, 0, W, 2 * W}},
  };
  for (const Just& r : rows) {
    Load(r.Text, {Format(-16, 0, clBlack, 3)});
    Render(Editor, width);
    ASSERT_EQ(SecondRow(Editor), 6) << r.Text;
    for (size_t i = 0; i < r.X.size(); ++i) EXPECT_EQ(Editor->CharX(int32_t(i)), 4 + r.X[i]) << r.Text << " " << i;
  }
  // A line of one word keeps its letters together; the paragraph's last line
  // stays on the left.
  EXPECT_EQ(Editor->CharY(13), Editor->CharY(0) + 2 * (Editor->CharY(6) - Editor->CharY(0)));
  EXPECT_EQ(Editor->CharX(13), 4);
  Load("aa bb cc dd\nee", {Format(-16, 0, clBlack, 3)});
  Render(Editor, width);
  // In the first text the second 'e' is on its own row at 4 + W, below "cc dd", because the
  // paragraph's last line is not justified.
  EXPECT_EQ(Editor->CharX(13), 4 + W);
  EXPECT_GT(Editor->CharY(12), Editor->CharY(9));
}

TEST_F(IETextLayout, ZoomAndCollectedText) {
  Load("aaa bbb", {Format(-16)});
  Editor->SetCollectText(true);
  Render(Editor, 6 * W + 5);
  // Place adds a line feed between rows and each drawn byte. The collected text is cleared before
  // the second render because Place keeps appending.
  EXPECT_EQ(Editor->CollectedText(), "aaa \nbbb");
  const int32_t row = Editor->CharY(4) - Editor->CharY(0);
  Editor->SetZoom(2.0);
  Editor->SetAntialiased(false);  // metrics do not depend on the quality
  Editor->CollectedText().clear();
  Render(Editor, 6 * W + 5);  // the same layout, drawn twice as large
  EXPECT_EQ(Editor->CollectedText(), "aaa \nbbb");
  // The layout is built at zoom 1, and ZoomLayout doubles every position and size, so CharX(1)
  // becomes 2 * (4 + W).
  EXPECT_EQ(Editor->CharX(1), 2 * (4 + W));
  EXPECT_EQ(Editor->CharWidth(1), 2 * W);
  EXPECT_EQ(Editor->CharY(4) - Editor->CharY(0), 2 * row);
}

TEST_F(IETextLayout, EditModeGrowsThroughTheCallback) {
  // Forty pixels cannot hold four lines. In edit mode Place finds a baseline past the limit, and
  // Grow sets the new height before raising OnGrow. That is why the recorded height minus the
  // difference equals the old 40.
  Editor->SetHeight(40);
  Load("one\ntwo\nthree\nfour", {Format(-16)});
  std::vector<std::pair<int32_t, int32_t>> grown;  // height after, difference
  Editor->OnGrow = [&](int32_t Delta) { grown.emplace_back(Editor->Height(), Delta); };
  Editor->Invalidate();
  Pump();
  ASSERT_FALSE(grown.empty());
  EXPECT_GT(grown[0].second, 0);
  EXPECT_EQ(grown[0].first - grown[0].second, 40);
  EXPECT_GT(Editor->Height(), 40);
  // After growing, the last line has its place.
  Pump();
  // After the second pump the layout runs at the new height, so index 15, in "four", is laid out.
  EXPECT_GE(Editor->CharY(15), 0);
}

TEST_F(IETextLayout, CaretFromPointAndItsPlace) {
  // For "abc\n\ndef", a click just past the middle of 'b' lands before 'c' (2). A click far right
  // on the last row goes to Length (8), since the last row keeps its final position. Caret 4 sits
  // on the empty line, and caret 8 follows the right edge of 'f', at 4 + 3W.
  Load("abc\n\ndef", {Format(-16)});
  Render(Editor, 400);
  Editor->CaretFromPoint(4 + W + W / 2 + 1, Editor->CharY(0) + 2);
  EXPECT_EQ(Editor->Caret(), 2);
  Editor->CaretFromPoint(300, Editor->CharY(5) + 2);
  EXPECT_EQ(Editor->Caret(), 8);
  Editor->CaretFromPoint(0, Editor->CharY(0) + 2);
  EXPECT_EQ(Editor->Caret(), 0);
  Editor->SetCaret(4);  // the empty line
  Render(Editor, 400);
  EXPECT_EQ(Editor->CaretX(), 4);
  EXPECT_EQ(Editor->CaretY(), Editor->CharY(4));
  EXPECT_GT(Editor->CaretY(), Editor->CharY(0));
  Editor->SetCaret(8);
  Render(Editor, 400);
  EXPECT_EQ(Editor->CaretX(), 4 + 3 * W);
  EXPECT_EQ(Editor->CaretY(), Editor->CharY(7));
}

TEST_F(IETextLayout, RenderOfMixedFormats) {
  // Each run gets its own format: FormatIndex maps every byte to its run, and UseCount is set to
  // the run's length. Styles 1, 2 and 4 set the bold, italic and underline bits as SelectFormat
  // decodes them, and alignment 3 justifies the paragraph.
  Form->SetBounds(40, 40, 440, 260);
  Editor->SetBounds(10, 10, 420, 240);
  Editor->BoxBackground()->SetStyle(TBrushStyle::bsSolid);
  Editor->BoxBackground()->SetColor(RGB(255, 255, 240));
  Editor->FramePen()->SetColor(RGB(40, 60, 120));
  Editor->SetFrameWidth(2);
  auto fmt = [&](const char* Name, int32_t Height, uint8_t Style, TColor Color, uint8_t Alignment) {
    TIETextFormat f = Format(Height, Style, Color, Alignment);
    f.SetName(Name);
    return f;
  };
  const String lines[] = {"Bold ",
                          "italic ",
                          "red ",
                          "and blue\n",
                          "This paragraph is justified, so each of its lines reaches the right edge while the last "
                          "line stays on the left.\n",
                          "Centred and large"};
  const TIETextFormat formats[] = {
      fmt("DejaVu Sans", -18, 1, clBlack, 0),        fmt("DejaVu Serif", -18, 2, clBlack, 0),
      fmt("DejaVu Sans", -18, 0, RGB(200, 0, 0), 0), fmt("DejaVu Sans", -18, 4, clBlue, 0),
      fmt("DejaVu Serif", -15, 0, clBlack, 3),       fmt("DejaVu Sans", -26, 1, RGB(0, 120, 0), 2)};
  TIETextContent c;
  for (size_t i = 0; i < std::size(lines); ++i) {
    c.Text += lines[i];
    c.FormatIndex.insert(c.FormatIndex.end(), lines[i].size(), int32_t(i));
    c.Formats.push_back(formats[i]);
    c.Formats.back().UseCount = int32_t(lines[i].size());
  }
  Editor->Lend(std::move(c));
  Editor->SetSelection(12, 30);
  Editor->SetCaret(64);
  const uint32_t blink = GetCaretBlinkTime();
  // The blink time is restored by ScopeExit even when an assertion ends the test early.
  SetCaretBlinkTime(0xFFFFFFFF);  // the caret stays on for the picture
  auto restore = ScopeExit([blink] { SetCaretBlinkTime(blink); });
  Editor->SetFocus();
  Editor->Invalidate();
  Pump();
  ASSERT_TRUE(CaretDrawn());
  TPoint caret;
  GetCaretPos(&caret);
  // At zoom 1 the system caret sits at the laid-out position of character 64.
  EXPECT_EQ(caret.X, Editor->CharX(64));
  EXPECT_EQ(caret.Y, Editor->CharY(64));

  std::unique_ptr<TBitmap> shot = WindowPixels(Editor->Handle(), false);
  ASSERT_TRUE(shot);
  // The selection is drawn inverted on the solid box: a dark cell.
  const int32_t sx = Editor->CharX(13) + 1, sy = Editor->CharY(13) + 2;
  const TColor cell = shot->Canvas()->Pixels(sx, sy);
  // On a solid box, the selected cell is filled with the inverted box colour, which is dark for
  // the light yellow box. The pixel at x 1 lies inside the frame, which is 2 pixels wide.
  EXPECT_LT(GetRValue(cell) + GetGValue(cell) + GetBValue(cell), 3 * 40);
  EXPECT_EQ(shot->Canvas()->Pixels(1, Editor->ClientHeight() / 2), TColor(RGB(40, 60, 120)));  // the frame
  // The justified paragraph's first line ends near the right margin.
  int32_t lastOfFirstRow = 30;
  while (Editor->CharY(lastOfFirstRow + 1) == Editor->CharY(30)) ++lastOfFirstRow;
  EXPECT_GT(Editor->CharX(lastOfFirstRow) + Editor->CharWidth(lastOfFirstRow), Editor->ClientWidth() - 30);

  const std::filesystem::path dir = ArtifactDir();
  const std::filesystem::path file = dir / "views_text_editor.png";
  std::unique_ptr<TBitmap> form = WindowPixels(Form->Handle(), true);
  ASSERT_TRUE(SavePng(*form, file.string()));
  // When pngcheck is missing, the check is skipped, except that it fails when the CI variable is
  // set.
  if (std::filesystem::exists("/usr/bin/pngcheck")) {
    const String cmd = "/usr/bin/pngcheck -q '" + file.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "pngcheck " << file;
  } else if (std::getenv("CI") != nullptr) {
    ADD_FAILURE() << "pngcheck is not installed";
  }
}

}  // namespace
