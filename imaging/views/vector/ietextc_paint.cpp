// Layout and drawing of the formatted text editor. Lines are built one at a
// time: a measuring pass finds where the line ends, a placing pass aligns it
// and records each character's position; the glyphs are drawn at the end, at
// the zoom.
#include <algorithm>

#include "imaging/views/vector/ietextc.h"
#include "imaging/views/vector/textlocale.h"
#include "platform/gui/text.h"
#include "platform/gui/win_caret.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/strings.h"

namespace {

// A line as the measuring pass found it: characters Start .. End - 1 are
// drawn, Next starts the following line.
struct TLine {
  // Height and Leading are the largest values over the line's characters. Width is the right edge
  // of the last drawn character, relative to the line's start. ParagraphEnd is set when a line
  // feed or the end of the text ends the line.
  int32_t Start = 0, End = 0, Next = 0;
  bool ParagraphEnd = false;
  int32_t Height = 0, Leading = 0, Width = 0;
};

// One drawn character, recorded by Place in unzoomed coordinates. A pair is recorded once, at its
// trail byte. Top and Height give the row box that a selection fills.
struct TGlyph {
  int32_t Index;
  int32_t X, Baseline;
  int32_t Gap;  // justified pixels after the glyph
  int32_t Top, Height;
  bool Selected;
};

// For example, 7 at zoom 2.0 gives 14.
int32_t Zoomed(int32_t v, double zoom) { return static_cast<int32_t>(Round(v * zoom)); }

}  // namespace

// A TLayout is built for a single PaintText call and writes its results into the control's FCharX,
// FCharY, FCharWidth, FCharHeight, FCharLeading and FRows. Each of these arrays is indexed up to
// Length - 1, so each must hold at least Length entries.
class TIETextControl::TLayout {
 public:
  TLayout(TIETextControl& Control, TCanvas* Canvas, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
          bool EditMode)
      : C(Control), Cv(Canvas), FLeft(Left), FTop(Top), FHeight(Height), FEdit(EditMode), FWidth(Width) {}

  void Run() {
    // DrawBox runs first because it can set FFrameWidth to 0 for a clear box, which X0, Y0 and
    // AreaW then use. With frame 2 and Left 0, the text starts at x 6 and AreaW is Width - 8.
    DrawBox();
    const int32_t fw = C.FFrameWidth;
    X0 = FLeft + fw + 4;
    Y0 = FTop + fw + 3;
    AreaW = FWidth - 2 * fw - 4;
    C.FRows.clear();
    // Characters that are never laid out keep -1, and caret placement, row search and ZoomLayout
    // all read -1 as "not laid out".
    std::fill(C.FCharX.begin(), C.FCharX.end(), -1);
    std::fill(C.FCharY.begin(), C.FCharY.end(), -1);
    int32_t y = 0;
    for (int32_t start = 0; start < C.Length();) {
      TLine line;
      if (!Measure(start, line) || !Place(line, y)) break;
      // Lines stop at the first one that cannot be measured or placed. FEndY ends up below the
      // last placed line, which is where a caret after the final line feed goes.
      y += line.Height + C.FLineSpacing;
      FEndY = y;
      start = line.Next;
    }
    // When growing freed the control, nothing more may touch it.
    if (FGone) return;
    PlaceCaret();
    ZoomLayout();
    DrawGlyphs();
  }

  // Set when the growth's handlers freed the control.
  bool FGone = false;

 private:
  // ---- Fonts
  void SelectFormat(int32_t Index, double Zoom) {
    // Characters outside the text get key -1, which always selects the font again.
    const TIETextFormat f = C.FormatOf(Index);
    SelectFormat(f, Zoom, Index >= 0 && Index < C.Length() ? C.FContent.FormatIndex[size_t(Index)] : -1);
  }

  void SelectFormat(const TIETextFormat& F, double Zoom, int32_t Key) {
    // The font is kept when the same format key and zoom were the last selected. Callers that
    // change the canvas font in other ways reset FSelectedKey to -1. In single-format mode every
    // key becomes 0, and FFont is assigned as a whole. The mask pass draws every format in FFont's
    // colour. Zoom scales the height after the format is applied, and without antialiasing the
    // handle is rebuilt with NONANTIALIASED_QUALITY.
    if (Key >= 0 && Key == FSelectedKey && Zoom == FSelectedZoom) return;
    FSelectedKey = C.FSingleFormat ? 0 : Key;
    FSelectedZoom = Zoom;
    TFont* font = Cv->Font();
    if (C.FSingleFormat) {
      font->Assign(C.FFont.get());
    } else {
      font->SetName(CP1252ToUTF8(F.Name()));
      font->SetHeight(F.Height);
      TFontStyles style;
      for (TFontStyle s : {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline, TFontStyle::fsStrikeOut})
        if ((F.Style & (1u << static_cast<int>(s))) != 0) style.Include(s);
      font->SetStyle(style);
      font->SetColor(C.FMaskPass ? C.FFont->Color() : F.Color);
    }
    if (Zoom != 1.0) font->SetHeight(Zoomed(font->Height(), Zoom));
    if (!C.FAntialiased) {
      LOGFONT lf;
      GetObject(font->Handle(), sizeof lf, &lf);
      lf.lfQuality = NONANTIALIASED_QUALITY;
      font->SetHandle(CreateFontIndirect(lf));
    }
  }

  // ---- Measuring pass
  void MeasureChar(int32_t i) {
    // Measuring always runs at zoom 1. A lead byte gets width 0 and its trail byte measures the
    // whole pair, so the pair's width sits on the trail byte. Bytes below 31 and 127 are measured
    // as a space.
    SelectFormat(i, 1.0);
    const auto b = uint8_t(C.FContent.Text[size_t(i)]);
    int32_t w = 0;
    if (C.IsLeadByteAt(i)) {
      w = 0;
    } else if (C.IsTrailByte(i)) {
      w = Cv->TextWidth(CP1252ToUTF8(C.FContent.Text.substr(size_t(i) - 1, 2)));
    } else {
      w = Cv->TextWidth(b < 31 || b == 127 ? String(" ") : CP1252ToUTF8(String(1, char(b))));
    }
    C.FCharWidth[size_t(i)] = w;
    // A fixed line height replaces the font metrics and removes the leading.
    if (C.FFixedLineHeight != 0) {
      C.FCharHeight[size_t(i)] = C.FFixedLineHeight;
      C.FCharLeading[size_t(i)] = 0;
      return;
    }
    TEXTMETRIC tm;
    GetTextMetrics(Cv->Handle(), &tm);
    C.FCharHeight[size_t(i)] = tm.tmHeight;
    C.FCharLeading[size_t(i)] = tm.tmInternalLeading;
  }

  bool Measure(int32_t Start, TLine& Line) {
    const bool measured = MeasureLine(Start, Line);
    // On failure, FCharX is cleared from Start onward so that no part of the line keeps a
    // position.
    if (!measured) std::fill(C.FCharX.begin() + Start, C.FCharX.end(), -1);
    return measured;
  }

  // x is relative to the line's start. A character overflows when x + w + 2 >= AreaW: with AreaW
  // 49 and W 8, the character at x 40 overflows (40 + 8 + 2 = 50). A line feed gets width 0 and
  // ends the line, with Next after it.
  bool MeasureLine(int32_t Start, TLine& Line) {
    const String& text = C.FContent.Text;
    const int32_t n = C.Length();
    int32_t x = 0;
    int32_t j = Start;
    Line.Start = Start;
    for (;; ++j) {
      if (j >= n) {
        Line.End = Line.Next = j;
        Line.ParagraphEnd = true;
        break;
      }
      MeasureChar(j);
      C.FCharX[size_t(j)] = x;
      if (text[size_t(j)] == '\n') {
        C.FCharWidth[size_t(j)] = 0;
        Line.End = j;
        Line.Next = j + 1;
        Line.ParagraphEnd = true;
        break;
      }
      if (x + C.FCharWidth[size_t(j)] + 2 >= AreaW) {
        if (j == Start) return false;  // one character wider than the area
        Line.End = BreakBefore(Start, j);
        if (Line.End <= Start) return false;
        Line.Next = Line.End;
        // These characters start the next line and are measured again there.
        for (int32_t i = Line.End; i <= j; ++i) C.FCharX[size_t(i)] = -1;  // the next line's
        break;
      }
      x += C.FCharWidth[size_t(j)];
    }
    // The line feed's font gives an empty line its height.
    const int32_t last = Line.ParagraphEnd && Line.Next > Line.End ? Line.End : Line.End - 1;
    for (int32_t i = Start; i <= last; ++i) {
      Line.Height = std::max(Line.Height, C.FCharHeight[size_t(i)]);
      Line.Leading = std::max(Line.Leading, C.FCharLeading[size_t(i)]);
    }
    // An empty line keeps width 0.
    if (Line.End > Start) Line.Width = C.FCharX[size_t(Line.End - 1)] + C.FCharWidth[size_t(Line.End - 1)];
    return true;
  }

  // Where a line that overflows at Over ends: after the last space, or with
  // the wide line break before the last byte of 128 or more, else before Over.
  int32_t BreakBefore(int32_t Start, int32_t Over) const {
    const String& text = C.FContent.Text;
    // Walking back from Over, a space ends the line after itself, so the space stays on the line.
    // The wide break ends it before a high byte that is not a trail byte and not at Start. The
    // fallback moves back off a trail byte so a pair is never split. A result at or before Start
    // makes MeasureLine fail.
    for (int32_t k = Over; k >= Start; --k) {
      const auto b = uint8_t(text[size_t(k)]);
      if (b == ' ') return k + 1;
      if (C.FWideLineBreak && b >= 128 && k > Start && !C.IsTrailByte(k)) return k;
    }
    return C.IsTrailByte(Over) ? Over - 1 : Over;
  }

  // ---- Placing pass
  int32_t AlignOffset(uint8_t Alignment, int32_t Width) const {
    // With AreaW 65 and Width 16, right alignment gives 48 and centring gives 24. Justified lines
    // start at 0 like left ones.
    switch (Alignment) {
      case 1: return AreaW - Width - 1;
      case 2: return Div(AreaW - Width - 1, 2);
      default: return 0;
    }
  }

  uint8_t LineAlignment(const TLine& Line) const {
    if (C.FSingleFormat) return C.FDefaultAlignment;
    // The alignment comes from the format of the line's last drawn character, or of its line feed
    // when the line is empty. Past the end of the text, the current format decides.
    const int32_t last = Line.End > Line.Start ? Line.End - 1 : Line.End;
    return last < C.Length() ? C.FormatOf(last).Alignment : C.FCurrentFormat.Alignment;
  }

  int32_t BaselineLimit(const TLine& Line) const {
    const int32_t fw = C.FFrameWidth;
    // slack = 3 + leading + a tenth of the height + frame. In edit mode the limit comes from the
    // client height divided by the zoom, so it is in the same unzoomed units as the baseline.
    const double slack = 3 + Line.Leading + Div(Line.Height, 10) + fw;
    if (!FEdit) return FTop + int32_t(Round(FHeight - slack)) + 2;
    return FTop + int32_t(Round(C.ClientHeight() / C.FZoom - slack)) + 1 - int32_t(Round(1 / C.FZoom));
  }

  // The control grows to take the line; the resize lays out again.
  void Grow(const TLine& Line, int32_t Baseline) {
    // At zoom 1, a needed height of 50 in a control 40 high gives 50 + 2 = 52, and OnGrow gets 12.
    // FGone is set when either the resize or OnGrow reports false, and Run then stops.
    const int32_t needed = Baseline - FTop + 3 + Line.Leading + Div(Line.Height, 10) + C.FFrameWidth;
    const int32_t old = C.Height();
    const int32_t grown = std::max(old, Zoomed(needed, C.FZoom)) + int32_t(Round(2 / C.FZoom));
    // The resize's and the owner's handlers may free the control.
    FGone = !C.Survives([&] { C.SetHeight(grown); }) || !C.FireEvent(C.OnGrow, grown - old);
  }

  // The room a justified line leaves goes to the spaces before its last
  // word, shared out evenly, so that it ends where a right-aligned line would
  // and the letters of a word stay together. A line of one word keeps left.
  void Justify(const TLine& Line) {
    const String& text = C.FContent.Text;
    // Trailing spaces are skipped when finding the last word. Each character moves by room *
    // passed / spaces, computed in 64 bits. With room 7 and two spaces, the moves are 0, 3 and 7,
    // so the last word ends exactly at the right edge. The moves are made before Place adds X0.
    int32_t lastWord = Line.End - 1;
    while (lastWord > Line.Start && text[size_t(lastWord)] == ' ') --lastWord;
    int32_t spaces = 0;
    for (int32_t i = Line.Start; i < lastWord; ++i) spaces += text[size_t(i)] == ' ';
    const int32_t room = std::max(0, AreaW - 1 - Line.Width);
    if (spaces == 0 || room == 0) return;
    const int32_t last = Line.Next > Line.End ? Line.End : Line.End - 1;
    int32_t passed = 0;
    for (int32_t i = Line.Start; i <= last; ++i) {
      C.FCharX[size_t(i)] += int32_t(int64_t(room) * passed / spaces);
      if (i < lastWord && text[size_t(i)] == ' ') ++passed;
    }
  }

  bool Place(const TLine& Line, int32_t Y) {
    // A line whose baseline is past the limit is not placed and Run stops; in edit mode Grow
    // resizes first and the resize lays out again. Only lines that do not end a paragraph are
    // justified, so a paragraph's last line keeps offset 0.
    const int32_t baseline = Y0 + Y + Line.Height - Line.Leading;
    if (baseline > BaselineLimit(Line)) {
      if (FEdit) Grow(Line, baseline);
      return false;
    }
    const uint8_t align = LineAlignment(Line);
    const int32_t offset = AlignOffset(align, Line.Width);
    const bool justify = align == 3 && !Line.ParagraphEnd && Line.Width > 0;
    if (justify) Justify(Line);
    const int32_t last = Line.Next > Line.End ? Line.End : Line.End - 1;
    for (int32_t i = Line.Start; i <= last; ++i) {
      C.FCharX[size_t(i)] += X0 + offset;
      C.FCharY[size_t(i)] = Y0 + Y;
    }
    if (C.FCollectText && !C.FRows.empty()) C.FCollectedText += '\n';
    // FRows holds rows in text order, as (top, height, start). RowNeighbour, CaretFromPoint and
    // PlaceCaret all search it.
    C.FRows.push_back(TRow{Y0 + Y, Line.Height, Line.Start});
    for (int32_t i = Line.Start; i < Line.End; ++i) {
      if (C.FCollectText) C.FCollectedText += C.FContent.Text[size_t(i)];
      if (C.IsLeadByteAt(i)) continue;  // the trail byte writes the pair
      // The gap is the stretch a justified line adds after a character, so a selection fill also
      // covers the widened spaces. The line's last character gets gap 0.
      const int32_t next = i + 1 < Line.End ? C.FCharX[size_t(i + 1)] : C.FCharX[size_t(i)] + C.FCharWidth[size_t(i)];
      const int32_t gap = justify ? std::max(0, next - C.FCharX[size_t(i)] - C.FCharWidth[size_t(i)]) : 0;
      const bool selected = i >= C.FSelStart && i < C.FSelEnd;
      FGlyphs.push_back(TGlyph{i, C.FCharX[size_t(i)], baseline, gap, Y0 + Y, Line.Height, selected});
    }
    return true;
  }

  // ---- Caret
  void PlaceCaret() {
    // The cases are tried in order. On an empty line, the caret follows the current format's
    // alignment, because the next typed character takes that format. On a laid-out character, the
    // caret sits at its left edge. After a laid-out character that is not a line feed, it sits at
    // that character's right edge, which covers the end of a line and the end of the text.
    // Otherwise the caret goes below the last line. rowHeight takes the last row starting at or
    // before i.
    const int32_t caret = C.FCaret;
    const int32_t n = C.Length();
    auto rowHeight = [&](int32_t i) {
      int32_t h = 0;
      for (const TRow& r : C.FRows)
        if (r.Start <= i) h = r.Height;
      return h;
    };
    const String& text = C.FContent.Text;
    const bool emptyLine = caret < n && text[size_t(caret)] == '\n' && (caret == 0 || text[size_t(caret) - 1] == '\n');
    if (emptyLine && C.FCharX[size_t(caret)] >= 0) {
      // Nothing on the line to follow: the next typed character takes the
      // current format, so its alignment places the caret.
      const uint8_t align = C.FSingleFormat ? C.FDefaultAlignment : C.FCurrentFormat.Alignment;
      SetCaret(X0 + AlignOffset(align, 0), C.FCharY[size_t(caret)], rowHeight(caret));
      return;
    }
    if (caret < n && C.FCharX[size_t(caret)] >= 0) {
      SetCaret(C.FCharX[size_t(caret)], C.FCharY[size_t(caret)], rowHeight(caret));
      return;
    }
    const int32_t before = caret - 1;
    if (before >= 0 && before < n && C.FCharX[size_t(before)] >= 0 && C.FContent.Text[size_t(before)] != '\n') {
      SetCaret(C.FCharX[size_t(before)] + C.FCharWidth[size_t(before)], C.FCharY[size_t(before)], rowHeight(before));
      return;
    }
    // An empty text, or a caret after the last line feed.
    EmptyLineCaret(Y0 + FEndY, C.FCurrentFormat);
  }

  void EmptyLineCaret(int32_t Top, const TIETextFormat& Format) {
    // The format is selected with key -1 only to read its metrics. FSelectedKey is then reset so
    // that the next call selects a font again.
    SelectFormat(Format, 1.0, -1);
    TEXTMETRIC tm;
    GetTextMetrics(Cv->Handle(), &tm);
    const int32_t h = C.FFixedLineHeight != 0 ? C.FFixedLineHeight : tm.tmHeight;
    const uint8_t align = C.FSingleFormat ? C.FDefaultAlignment : Format.Alignment;
    SetCaret(X0 + AlignOffset(align, 0), Top, h);
    FSelectedKey = -1;
  }

  void SetCaret(int32_t X, int32_t Y, int32_t H) {
    C.FCaretX = X;
    C.FCaretY = Y;
    C.FCaretHeight = H;
  }

  // ---- Zoom and drawing
  void ZoomLayout() {
    // Everything above was laid out in unzoomed units and is now turned into device pixels.
    // Characters at -1 stay at -1, so "not laid out" keeps its meaning.
    const double z = C.FZoom;
    if (z == 1.0) return;
    for (size_t i = 0; i < C.FCharX.size(); ++i) {
      if (C.FCharX[i] < 0) continue;
      C.FCharX[i] = Zoomed(C.FCharX[i], z);
      C.FCharY[i] = Zoomed(C.FCharY[i], z);
      C.FCharWidth[i] = Zoomed(C.FCharWidth[i], z);
      C.FCharHeight[i] = Zoomed(C.FCharHeight[i], z);
    }
    for (TRow& r : C.FRows) {
      r.Top = Zoomed(r.Top, z);
      r.Height = Zoomed(r.Height, z);
    }
    SetCaret(Zoomed(C.FCaretX, z), Zoomed(C.FCaretY, z), Zoomed(C.FCaretHeight, z));
  }

  void DrawGlyphs() {
    // On a clear box the selection is dark grey; on a solid box it uses the inverted box colour.
    // TA_BASELINE lets glyphs of different sizes share the row's baseline. A trail byte's glyph
    // draws both bytes of the pair, starting at the lead byte.
    const double z = C.FZoom;
    const bool clearBox = C.FBoxBackground->Style() == TBrushStyle::bsClear;
    const TColor selBack = clearBox ? RGB(80, 80, 80) : TColor(~ColorToRGB(C.FBoxBackground->Color()) & 0xFFFFFF);
    SetTextAlign(Cv->Handle(), TA_BASELINE);
    FSelectedKey = -1;
    for (const TGlyph& g : FGlyphs) {
      SelectFormat(g.Index, z);
      const bool trail = C.IsTrailByte(g.Index);
      const String bytes = C.FContent.Text.substr(size_t(g.Index - (trail ? 1 : 0)), trail ? 2 : 1);
      const auto b = uint8_t(bytes[0]);
      const String glyph = b < 32 || b == 127 ? String(" ") : CP1252ToUTF8(bytes);
      const int32_t x = Zoomed(g.X, z), y = Zoomed(g.Baseline, z);
      if (!g.Selected) {
        Cv->Brush()->SetStyle(TBrushStyle::bsClear);
        Cv->TextOut(x, y, glyph);
        continue;
      }
      // A selected glyph is drawn in its inverted text colour over a cell at least one pixel wide.
      // The colour is then set back and the cache reset, so the next glyph selects its own font
      // again.
      const TColor color = Cv->Font()->Color();
      Cv->Font()->SetColor(TColor(~ColorToRGB(color) & 0xFFFFFF));
      Cv->Brush()->SetColor(selBack);
      Cv->Brush()->SetStyle(TBrushStyle::bsSolid);
      // The cell spans the whole row so neighbouring characters of other
      // sizes leave no holes in the selection.
      const int32_t right = Zoomed(g.X + C.FCharWidth[size_t(g.Index)] + g.Gap, z);
      Cv->FillRect(TRect{x, Zoomed(g.Top, z), std::max(right, x + 1), Zoomed(g.Top + g.Height, z)});
      Cv->TextOut(x, y, glyph);
      Cv->Font()->SetColor(color);
      FSelectedKey = -1;
    }
    SetTextAlign(Cv->Handle(), TA_LEFT | TA_TOP);
  }

  void DrawBox() {
    // A clear box draws no frame and sets FFrameWidth to 0 on the control itself. Otherwise the
    // pen width is zoomed, but never drops below 1 while there is a frame. The rectangle is inset
    // by half the pen so the stroke lies inside. With a clear pen, the right and bottom edges grow
    // by one, because GDI's Rectangle then fills one pixel less on those sides.
    if (C.FBoxBackground->Style() == TBrushStyle::bsClear) {
      C.FFrameWidth = 0;
      return;
    }
    const double z = C.FZoom;
    int32_t pw = Zoomed(C.FFrameWidth, z);
    if (C.FFrameWidth >= 1) pw = std::max(pw, 1);
    Cv->Pen()->Assign(C.FFramePen.get());
    Cv->Pen()->SetWidth(pw);
    if (pw == 0) Cv->Pen()->SetStyle(TPenStyle::psClear);
    Cv->Brush()->Assign(C.FBoxBackground.get());
    const int32_t half = pw / 2;
    const TRect r{Zoomed(FLeft, z) + half, Zoomed(FTop, z) + half, Zoomed(FLeft + FWidth, z) - half + (pw == 0),
                  Zoomed(FTop + FHeight, z) - half + (pw == 0)};
    if (C.FRounded)
      Cv->RoundRect(r.Left, r.Top, r.Right, r.Bottom, 20, 20);
    else
      Cv->Rectangle(r);
  }

  TIETextControl& C;
  TCanvas* Cv;
  int32_t FLeft, FTop, FHeight;
  bool FEdit;
  int32_t FWidth;
  int32_t X0 = 0, Y0 = 0, AreaW = 0, FEndY = 0;
  int32_t FSelectedKey = -1;
  double FSelectedZoom = 1.0;
  std::vector<TGlyph> FGlyphs;
};

// Returns false when the growth's handlers freed the control.
bool TIETextControl::PaintText(TCanvas* Canvas, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                               bool EditMode) {
  TLayout layout(*this, Canvas, Left, Top, Width, Height, EditMode);
  layout.Run();
  return !layout.FGone;
}

// The background image is copied from the area under the control, found from its Left and Top,
// unless the box is solid. A box that is not clear is then filled over it, so a patterned brush
// draws over the image.
void TIETextControl::PaintBackground() {
  const int32_t w = ClientWidth(), h = ClientHeight();
  FBackBuffer->SetSize(w, h);
  TCanvas* c = FBackBuffer->Canvas();
  const TBrushStyle box = FBoxBackground->Style();
  if (FBackgroundImage != nullptr && box != TBrushStyle::bsSolid)
    c->CopyRect(TRect{0, 0, w, h}, FBackgroundImage->Canvas(), TRect{Left(), Top(), Left() + w, Top() + h});
  if (box != TBrushStyle::bsClear) {
    c->Brush()->Assign(FBoxBackground.get());
    c->FillRect(TRect{0, 0, w, h});
  }
}

void TIETextControl::Paint() {
  // The caret is destroyed first and created again after drawing, only while the control is
  // focused. The layout gets the client size divided by the zoom, which keeps it in unzoomed
  // units.
  DestroyCaret();
  PaintBackground();
  if (!PaintText(FBackBuffer->Canvas(), 0, 0, int32_t(Round(ClientWidth() / FZoom)),
                 int32_t(Round(ClientHeight() / FZoom)), true))
    return;
  Canvas()->Draw(0, 0, FBackBuffer.get());
  if (Focused()) ShowTextCaret();
  // When the caret's bottom plus the zoomed margin passes the client area, OnGrow gets the
  // difference. For example, a caret at 100 with height 18, a margin of 3 and a client height of
  // 115 gives 6.
  const int32_t bottom = FCaretY + FCaretHeight + Zoomed(FFrameWidth + 3, FZoom);
  if (bottom > ClientHeight()) FireEvent(OnGrow, bottom - ClientHeight());
}

void TIETextControl::ShowTextCaret() {
  // The caret is at least 5 pixels high. Width 0 gives the system's default caret width.
  CreateCaret(Handle(), nullptr, 0, std::max(FCaretHeight, 5));
  SetCaretPos(FCaretX, FCaretY);
  ShowCaret(Handle());
}
