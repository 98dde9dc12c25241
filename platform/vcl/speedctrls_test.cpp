/*
 * Drives TSpeedButton, TSplitter and TScrollBox on a shown form with synthetic mouse and key
 * input, then checks their state, their events and the pixels they paint. Each input is followed
 * by Pump() so the messages are handled before the checks run. The speed-button fixture makes 40 x
 * 30 buttons whose OnClick appends to Clicks, which gives the order and count of clicks. The
 * splitter fixture builds one neighbour and a splitter beside it and counts OnMoved calls in
 * Moves. Pixel checks sample the form or a window in form or client coordinates.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gui/win_scrollbars.h"
#include "platform/vcl/speedctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stdctrls_testing.h"

namespace {

class StdSpeedButton : public TStdTest {
 public:
  // Every button sits at (X, 10) on the form, is owned by it, and has the given GroupIndex, where
  // 0 means ungrouped. OnClick records the button itself, so a test can check both which button
  // clicked and how often.
  TSpeedButton* Make(int32_t X, int32_t Group = 0) {
    auto* b = new TSpeedButton(Form.get());
    b->SetParent(Form.get());
    b->SetBounds(X, 10, 40, 30);
    b->SetGroupIndex(Group);
    b->OnClick = [this, b](TObject*) { Clicks.push_back(b); };
    return b;
  }
  // Moving the clock past the double-click time first keeps two quick presses from being read as a
  // double click.
  void Press(TControl* C, int32_t X, int32_t Y) {
    Clock().Advance(GetDoubleClickTime() + 1);
    TPoint p = At(C, X, Y);
    H().MouseDown(p.X, p.Y);
    Pump();
  }
  // The move before the up lets the button see where the pointer is at release. A release outside
  // the button must then give no click.
  void Release(TControl* C, int32_t X, int32_t Y) {
    TPoint p = At(C, X, Y);
    H().MouseMove(p.X, p.Y);
    H().MouseUp(p.X, p.Y);
    Pump();
  }
  // A form pixel at a point of the button.
  TColor At_(TControl* C, int32_t X, int32_t Y) { return PixelOf(Form->Handle(), C->Left() + X, C->Top() + Y); }
  // A strip of Count 6 x 6 images in the given colours on a magenta ground
  // (the bottom-left pixel), each with a 4 x 4 square in the middle.
  static std::unique_ptr<TBitmap> Strip(std::vector<TColor> Colors) {
    // Two colours give a 12 x 6 bitmap: squares fill x 1..4 and 7..10 on rows 1..4, and the rest
    // stays magenta, including the bottom-left pixel that marks transparency.
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(TPixelFormat::pf24bit);
    b->SetSize(6 * int32_t(Colors.size()), 6);
    b->Canvas()->Brush()->SetColor(TColor(RGB(255, 0, 255)));
    b->Canvas()->FillRect(TRect{0, 0, b->Width(), 6});
    for (size_t i = 0; i < Colors.size(); ++i) {
      b->Canvas()->Brush()->SetColor(Colors[i]);
      b->Canvas()->FillRect(TRect{int32_t(i) * 6 + 1, 1, int32_t(i) * 6 + 5, 5});
    }
    return b;
  }
  std::vector<TSpeedButton*> Clicks;
};

TEST_F(StdSpeedButton, ClickOnReleaseInsideAndThePushedLook) {
  TSpeedButton* b = Make(10);
  ShowForm();
  // The corner pixel of the raised frame, kept to compare against after the press and after the
  // release.
  const TColor up = At_(b, 0, 0);
  Press(b, 5, 5);
  EXPECT_EQ(b->State(), TSpeedButtonState::bsDown);
  EXPECT_NE(At_(b, 0, 0), up) << "sunken frame";
  EXPECT_EQ(At_(b, 0, 0), Rgb(clBtnShadow));
  // The release at (100, 100) is far outside the 40 x 30 button, so the press is cancelled and the
  // frame comes back up.
  Release(b, 100, 100);  // outside: no click
  EXPECT_TRUE(Clicks.empty());
  EXPECT_EQ(b->State(), TSpeedButtonState::bsUp);
  EXPECT_EQ(At_(b, 0, 0), up);
  Press(b, 5, 5);
  Release(b, 6, 6);
  EXPECT_EQ(Clicks, (std::vector<TSpeedButton*>{b}));
  // With GroupIndex 0 the request to latch is ignored.
  b->SetDown(true);
  EXPECT_FALSE(b->Down()) << "no group: never latched";
}

TEST_F(StdSpeedButton, GroupIsExclusivePerParentAndAllowAllUpIsShared) {
  TSpeedButton* a = Make(10, 1);
  TSpeedButton* b = Make(60, 1);
  TSpeedButton* other = Make(110, 2);
  other->SetDown(true);
  ShowForm();
  struct TStep {
    TSpeedButton* Clicked;
    bool ADown, BDown;
  };
  // Clicking a latches a. Clicking b moves the latch to b. Clicking b again leaves it down,
  // because AllowAllUp is false. All three clicks still fire OnClick.
  const TStep steps[] = {{a, true, false}, {b, false, true}, {b, false, true} /* the last one stays */};
  for (const TStep& s : steps) {
    Press(s.Clicked, 5, 5);
    Release(s.Clicked, 5, 5);
    EXPECT_EQ(a->Down(), s.ADown);
    EXPECT_EQ(b->Down(), s.BDown);
  }
  EXPECT_TRUE(other->Down()) << "another group";
  EXPECT_EQ(Clicks.size(), 3u);
  // The flag is set on a but read back on b, so it applies to the whole group 1. After that,
  // clicking the down button b raises it.
  a->SetAllowAllUp(true);
  EXPECT_TRUE(b->AllowAllUp());
  Press(b, 5, 5);
  Release(b, 5, 5);
  EXPECT_FALSE(b->Down());
  EXPECT_EQ(b->State(), TSpeedButtonState::bsUp);
  // A button latched through SetDown reports bsExclusive, not bsDown.
  a->SetDown(true);
  EXPECT_EQ(a->State(), TSpeedButtonState::bsExclusive);
  Pump();
  // The latched look: a checker of face and highlight inside the frame.
  EXPECT_NE(At_(a, 3, 3), At_(a, 4, 3));
}

TEST_F(StdSpeedButton, AcceleratorClicksLikeARelease) {
  TSpeedButton* save = Make(10);
  save->SetCaption("&Save");
  TSpeedButton* lock = Make(60, 3);
  lock->SetCaption("&Lock");
  TSpeedButton* gone = Make(110);
  gone->SetCaption("&Gone");
  gone->SetEnabled(false);
  TSpeedButton* plain = Make(160);
  plain->SetCaption("Plain");
  ShowForm();
  struct TCase {
    uint32_t Key;
    TSpeedButton* Clicked;
  } cases[] = {{'S', save}, {'L', lock}, {'G', nullptr}, {'P', nullptr}};
  for (const TCase& c : cases) {
    Clicks.clear();
    TStdTest::Press(c.Key, hkAlt);
    EXPECT_EQ(Clicks, c.Clicked ? std::vector<TSpeedButton*>{c.Clicked} : std::vector<TSpeedButton*>{}) << char(c.Key);
  }
  EXPECT_TRUE(lock->Down()) << "a grouped button latches as on a release";
  EXPECT_FALSE(save->Down());
}

TEST_F(StdSpeedButton, GlyphStripStatesAndCentredLayout) {
  TSpeedButton* b = Make(10);
  // A red up image and a blue disabled image, each 6 x 6, so NumGlyphs becomes 2 from the strip's
  // width.
  auto strip = Strip({TColor(RGB(255, 0, 0)), TColor(RGB(0, 0, 255))});
  b->SetGlyph(strip.get());
  EXPECT_EQ(b->NumGlyphs(), 2);
  ShowForm();
  // 6 x 6 glyph centred in 40 x 30: at (17, 12).
  EXPECT_EQ(At_(b, 19, 14), TColor(RGB(255, 0, 0)));
  EXPECT_EQ(At_(b, 17, 12), Rgb(clBtnFace)) << "magenta is transparent";
  // Disabled with two images, the button shows the second image, the blue one.
  b->SetEnabled(false);
  Pump();
  EXPECT_EQ(At_(b, 19, 14), TColor(RGB(0, 0, 255))) << "the disabled image";
  // One image now covers the whole 12 x 6 strip, centred at ((40 - 12) / 2, (30 - 6) / 2) = (14,
  // 12), and disabled it is drawn greyed.
  b->SetNumGlyphs(1);  // now one 12 x 6 image at (14, 12)
  Pump();
  // (16, 14) is glyph pixel (2, 2), inside the red square, which the grey image paints in the
  // shadow colour.
  EXPECT_EQ(At_(b, 16, 14), Rgb(clBtnShadow)) << "the first image greyed";
  // (19, 17) is glyph pixel (5, 5): the square spans 1..4, so its copy shifted by one covers 2..5
  // and shows highlight there.
  EXPECT_EQ(At_(b, 19, 17), Rgb(clBtnHighlight)) << "its light copy one pixel down-right";
  // (22, 14) is glyph pixel (8, 2), inside the blue square at 7..10, which is now part of the
  // single image and is greyed too.
  EXPECT_EQ(At_(b, 22, 14), Rgb(clBtnShadow)) << "the blue square belongs to the one image";
  b->SetEnabled(true);
  b->SetNumGlyphs(2);

  // Margin -1 centres glyph, spacing and caption as one block.
  b->SetCaption("W");
  b->SetWidth(80);
  Pump();
  Form->Canvas()->Font()->Assign(b->Font());
  const int32_t tw = Form->Canvas()->TextWidth("W");
  // The block is glyph 6 + Spacing 4 + caption width, centred with rounding up. A 10-pixel "W"
  // gives (80 - 20 + 1) / 2 = 30, so the red square should start at 31.
  const int32_t left = (80 - (6 + 4 + tw) + 1) / 2;
  int32_t firstRed = -1;
  for (int32_t x = 0; x < 80 && firstRed < 0; ++x)
    if (At_(b, x, 14) == TColor(RGB(255, 0, 0))) firstRed = x;
  EXPECT_NEAR(firstRed, left + 1, 1) << "the glyph's square starts one pixel in";
  b->SetLayout(TButtonLayout::blGlyphRight);
  b->SetMargin(5);
  Pump();
  // With the glyph on the right and Margin 5, the glyph ends at 75 and starts at 69. Its square
  // then covers 70..73, which contains 80 - 5 - 3 = 72.
  EXPECT_EQ(At_(b, 80 - 5 - 3, 14), TColor(RGB(255, 0, 0)));
}

TEST_F(StdSpeedButton, FlatShowsAFrameOnlyUnderThePointer) {
  TSpeedButton* b = Make(10);
  b->SetFlat(true);
  ShowForm();
  // Away from the pointer a flat button shows only its face, with no frame at its corner.
  EXPECT_EQ(At_(b, 0, 0), Rgb(clBtnFace));
  MoveTo(b, 10, 10);
  EXPECT_TRUE(b->MouseInControl());
  EXPECT_EQ(At_(b, 0, 0), Rgb(clBtnHighlight));
  EXPECT_EQ(At_(b, 39, 29), Rgb(clBtnShadow));
  MoveTo(Form.get(), 300, 200);
  EXPECT_FALSE(b->MouseInControl());
  EXPECT_EQ(At_(b, 0, 0), Rgb(clBtnFace));
}

// ================================================================================
// Splitter
// ================================================================================

class StdSplitter : public TStdTest {
 public:
  // A 100-pixel neighbour aligned Side, then the splitter beside it.
  void Build(TAlign Side) {
    // The neighbour is 100 pixels deep against the chosen side of the form. For alBottom that is
    // Top 140 and Height 100. The splitter's own 3 x 3 bounds are then overridden by alignment,
    // which places it against the neighbour's free edge.
    Side_ = Side;
    Neighbour = new TCustomControl(Form.get());
    Neighbour->SetParent(Form.get());
    const bool horz = Side == TAlign::alLeft || Side == TAlign::alRight;
    Neighbour->SetBounds(Side == TAlign::alRight ? 220 : 0, Side == TAlign::alBottom ? 140 : 0, horz ? 100 : 320,
                         horz ? 240 : 100);
    Neighbour->SetAlign(Side);
    Split = new TSplitter(Form.get());
    Split->SetAlign(Side);
    Split->SetParent(Form.get());
    // For alLeft the splitter ends up at Left 100. For alBottom it ends up at Top 137, just above
    // the neighbour.
    Split->SetBounds(Side == TAlign::alRight ? 210 : 150, Side == TAlign::alBottom ? 130 : 150, 3, 3);
    Split->SetAlign(Side);
    Split->OnMoved = [this](TObject*) { ++Moves; };
  }
  int32_t Size() const {
    return Side_ == TAlign::alLeft || Side_ == TAlign::alRight ? Neighbour->Width() : Neighbour->Height();
  }
  // Drags from the splitter's middle by (DX, DY) in Steps moves.
  void Drag(int32_t DX, int32_t DY, int32_t Steps = 2) {
    // The drag starts at the splitter's centre. The intermediate moves land at DX * i / Steps, so
    // DX -90 in 2 steps moves to -45 and then to -90.
    const TPoint from = At(Split, Split->Width() / 2, Split->Height() / 2);
    H().MouseDown(from.X, from.Y);
    Pump();
    for (int32_t i = 1; i <= Steps; ++i) {
      H().MouseMove(from.X + DX * i / Steps, from.Y + DY * i / Steps);
      Pump();
    }
    H().MouseUp(from.X + DX, from.Y + DY);
    Pump();
  }
  TAlign Side_ = TAlign::alLeft;
  TCustomControl* Neighbour = nullptr;
  TSplitter* Split = nullptr;
  int Moves = 0;
};

TEST_F(StdSplitter, DragKeepsMinSizeOnBothSidesAndSnaps) {
  Build(TAlign::alLeft);
  ShowForm();
  // Alignment puts the splitter just right of the 100-pixel neighbour, and RequestAlign chooses
  // the horizontal-split cursor.
  EXPECT_EQ(Split->Left(), 100);
  EXPECT_EQ(Split->Cursor(), crHSplit);
  struct TCase {
    bool AutoSnap;
    int32_t DX;
    int32_t Width;
  } cases[] = {
      {true, 20, 120},  {true, -90, 0},    // below MinSize: snaps shut
      {false, -90, 30}, {true, 500, 287},  // the rest keeps 30: 320 - 287 - 3
      {true, -65, 35},
  };
  for (const TCase& c : cases) {
    // Each case starts again from a 100-pixel neighbour, so the deltas above are measured from the
    // same place.
    Neighbour->SetWidth(100);
    Pump();
    Moves = 0;
    Split->SetAutoSnap(c.AutoSnap);
    Drag(c.DX, 0);
    EXPECT_EQ(Neighbour->Width(), c.Width) << c.DX;
    EXPECT_EQ(Moves, 1) << c.DX;
    EXPECT_EQ(Split->Left(), c.Width) << "the splitter follows its neighbour";
  }
}

TEST_F(StdSplitter, PatternBarIsErasedAndOnMovedFiresOnce) {
  Build(TAlign::alLeft);
  ShowForm();
  std::unique_ptr<TBitmap> before = WindowPixels(Form->Handle(), false);
  // From x 101, inside the splitter at 100..102, a move of 40 puts the split at 140.
  const TPoint from = At(Split, 1, 100);
  H().MouseDown(from.X, from.Y);
  Pump();
  for (int32_t dx : {10, 25, 40}) {
    H().MouseMove(from.X + dx, from.Y);
    Pump();
  }
  // The bar shows at the split, the earlier ones are gone.
  std::unique_ptr<TBitmap> during = WindowPixels(Form->Handle(), false);
  int32_t changedAt140 = 0, changedElsewhere = 0;
  for (int32_t y = 0; y < 240; ++y)
    for (int32_t x = 103; x < 320; ++x) {
      const bool changed = during->Canvas()->Pixels(x, y) != before->Canvas()->Pixels(x, y);
      if (x >= 140 && x < 143)
        changedAt140 += changed;
      else
        changedElsewhere += changed;
    }
  // The bar's three columns 140..142 hold 720 pixels, and more than 240 of them must differ from
  // before. Columns from 103 on leave out the splitter's own place.
  EXPECT_GT(changedAt140, 3 * 240 / 3);
  // The bars drawn at 110 and 125 must have been erased, not left behind.
  EXPECT_EQ(changedElsewhere, 0);
  EXPECT_EQ(Moves, 0);
  EXPECT_EQ(Neighbour->Width(), 100) << "rsPattern resizes on release";
  H().MouseUp(from.X + 40, from.Y);
  Pump();
  EXPECT_EQ(Moves, 1);
  EXPECT_EQ(Neighbour->Width(), 140);
  // Right of the moved splitter the parent shows as before: nothing left behind.
  std::unique_ptr<TBitmap> after = WindowPixels(Form->Handle(), false);
  int32_t stale = 0;
  for (int32_t y = 0; y < 240; ++y)
    for (int32_t x = 143; x < 320; ++x) stale += after->Canvas()->Pixels(x, y) != before->Canvas()->Pixels(x, y);
  EXPECT_EQ(stale, 0);
}

TEST_F(StdSplitter, OtherSidesLiveUpdateAndCanResize) {
  Build(TAlign::alBottom);
  Split->SetResizeStyle(TResizeStyle::rsUpdate);
  std::vector<int32_t> asked;
  bool accept = true;
  Split->OnCanResize = [&](TObject*, int32_t& NewSize, bool& Accept) {
    asked.push_back(NewSize);
    Accept = accept;
  };
  ShowForm();
  EXPECT_EQ(Split->Cursor(), crVSplit);
  // The form's client is 240 high, and the neighbour fills 140..239, so the 3-pixel splitter sits
  // at 240 - 100 - 3.
  EXPECT_EQ(Split->Top(), 137);
  const TPoint from = At(Split, 50, 1);
  H().MouseDown(from.X, from.Y);
  Pump();
  H().MouseMove(from.X, from.Y - 20);
  Pump();
  // With rsUpdate the neighbour follows each move: 20 pixels up makes it 120 high.
  EXPECT_EQ(Neighbour->Height(), 120) << "live";
  EXPECT_EQ(Moves, 0);
  // The next size asked for, 150, is refused. The size stays at 120 through the move and the
  // release.
  accept = false;
  H().MouseMove(from.X, from.Y - 50);
  Pump();
  EXPECT_EQ(Neighbour->Height(), 120) << "refused";
  H().MouseUp(from.X, from.Y - 50);
  Pump();
  EXPECT_EQ(Neighbour->Height(), 120);
  EXPECT_EQ(Neighbour->Top(), 120);
  EXPECT_EQ(Moves, 1);
  // OnCanResize saw the two moved sizes only, and the release asked nothing more.
  EXPECT_EQ(asked, (std::vector<int32_t>{120, 150}));
}

TEST_F(StdSplitter, EscapeCancelsTheDrag) {
  Build(TAlign::alLeft);
  auto* edit = new TEdit(Form.get());
  edit->SetParent(Form.get());
  edit->SetBounds(200, 10, 80, 21);
  ShowForm();
  std::unique_ptr<TBitmap> before = WindowPixels(Form->Handle(), false);
  // Escape must cancel under a drawing bar, under live resizing, and with no feedback at all.
  for (TResizeStyle style : {TResizeStyle::rsPattern, TResizeStyle::rsUpdate, TResizeStyle::rsNone}) {
    Split->SetResizeStyle(style);
    // The edit holds focus, so Escape arrives as its key. It must be swallowed by the splitter's
    // hook, and the edit's text stays empty.
    edit->SetFocus();
    Pump();
    Moves = 0;
    const TPoint from = At(Split, 1, 100);
    H().MouseDown(from.X, from.Y);
    Pump();
    H().MouseMove(from.X + 40, from.Y);
    Pump();
    H().KeyDown(VK_ESCAPE);
    H().KeyUp(VK_ESCAPE);
    Pump();
    EXPECT_EQ(Neighbour->Width(), 100) << int(style);
    H().MouseMove(from.X + 60, from.Y);
    Pump();
    H().MouseUp(from.X + 60, from.Y);
    Pump();
    EXPECT_EQ(Neighbour->Width(), 100) << int(style) << ": the release after Escape does nothing";
    EXPECT_EQ(Moves, 0) << int(style);
    EXPECT_EQ(edit->Text(), "") << "the key went no further";
    std::unique_ptr<TBitmap> after = WindowPixels(Form->Handle(), false);
    int32_t changed = 0;
    for (int32_t y = 0; y < 240; ++y)
      for (int32_t x = 0; x < 190; ++x) changed += after->Canvas()->Pixels(x, y) != before->Canvas()->Pixels(x, y);
    EXPECT_EQ(changed, 0) << int(style) << ": no bar left behind";
  }
  // The hook is gone: a later drag completes as usual.
  Drag(20, 0);
  EXPECT_EQ(Neighbour->Width(), 120);
  EXPECT_EQ(Moves, 1);
}

// The neighbour's OnResize frees the splitter during its own drag: in a
// live move, at the release, at Escape. The parent aligns again, the keys
// reach the focused control and the mouse is free.
TEST_F(StdSplitter, ANeighbourThatFreesTheSplitterLeavesTheFormWorking) {
  enum TEnd { kMove, kRelease, kEscape };
  const struct TCase {
    const char* What;
    TResizeStyle Style;
    TEnd End;
  } cases[] = {{"live move", TResizeStyle::rsUpdate, kMove},
               {"release", TResizeStyle::rsPattern, kRelease},
               {"Escape", TResizeStyle::rsUpdate, kEscape}};
  for (const TCase& c : cases) {
    // Every case gets a fresh borderless 320 x 240 form. Replacing Form destroys the previous one.
    Form = std::make_unique<TNotifyForm>(nullptr);
    Form->SetBorderStyle(TBorderStyle::bsNone);
    Form->SetBounds(50, 50, 320, 240);
    Build(TAlign::alLeft);
    auto* edit = new TEdit(Form.get());
    edit->SetParent(Form.get());
    edit->SetBounds(200, 10, 80, 21);
    ShowForm();
    edit->SetFocus();
    Split->SetResizeStyle(c.Style);
    // A component reference becomes null when the splitter is freed. The final check relies on
    // that.
    TComponentRef<TSplitter> split(Split);
    // In the live case the first resize frees the splitter during the move. In the release case it
    // frees it at the pattern resize. For Escape the handler is armed only after the move, so it
    // fires on the restoring resize.
    auto arm = [&] { Neighbour->OnResize = [&](TObject*) { delete split.Get(); }; };
    if (c.End != kEscape) arm();
    const TPoint from = At(Split, 1, 100);
    H().MouseDown(from.X, from.Y);
    Pump();
    H().MouseMove(from.X + 40, from.Y);
    Pump();
    if (c.End == kEscape) {
      arm();
      H().KeyDown(VK_ESCAPE);
      H().KeyUp(VK_ESCAPE);
    }
    H().MouseUp(from.X + 40, from.Y);
    Pump();
    EXPECT_FALSE(split) << c.What << ": not freed";
    // Cleared so that the form resize below does not run the handler again.
    Neighbour->OnResize = nullptr;
    EXPECT_EQ(Neighbour->Width(), c.End == kEscape ? 100 : 140) << c.What;
    // No window may keep the mouse captured once the splitter is gone.
    EXPECT_EQ(GetCapture(), nullptr) << c.What;
    Form->SetHeight(Form->Height() + 20);
    Pump();
    EXPECT_EQ(Neighbour->Height(), Form->ClientHeight()) << c.What << ": the parent aligns";
    H().PressKey('A', 0);
    Pump();
    EXPECT_EQ(edit->Text(), "a") << c.What << ": the keys reach the edit";
  }
}

// ================================================================================
// Scroll box
// ================================================================================

class StdScrollBox : public TStdTest {};

// The child at Top 250 and 50 high needs 300 pixels, which is more than the box's 96-pixel client
// height, so a vertical bar appears.
TEST_F(StdScrollBox, BorderStyleGivesASunkenEdgeAndChildrenScroll) {
  auto* box = new TScrollBox(Form.get());
  box->SetParent(Form.get());
  box->SetBounds(10, 10, 200, 100);
  auto* child = new TCustomControl(Form.get());
  child->SetParent(box);
  child->SetBounds(0, 250, 50, 50);
  ShowForm();
  EXPECT_NE(GetWindowLong(box->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  const int32_t bar = GetSystemMetrics(SM_CXVSCROLL);
  // A sunken client edge takes 2 pixels on each side: 200 - 4 - bar wide and 100 - 4 high.
  EXPECT_EQ(box->ClientRect(), (TRect{0, 0, 200 - 4 - bar, 100 - 4}));
  EXPECT_EQ(PixelOf(box->Handle(), -2, -2), TColor(-1)) << "client only";
  std::unique_ptr<TBitmap> frame = WindowPixels(box->Handle(), true);
  EXPECT_EQ(frame->Canvas()->Pixels(0, 50), Rgb(clBtnShadow)) << "sunken outer edge";
  EXPECT_EQ(frame->Canvas()->Pixels(199, 50), Rgb(clBtnHighlight));
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE;
  ASSERT_TRUE(GetScrollInfo(box->Handle(), SB_VERT, &si));
  EXPECT_EQ(si.nMax + 1, 300) << "the content's extent";
  // The page equals the client height after the edge, 100 - 4.
  EXPECT_EQ(si.nPage, 96u);

  // Changing the border style re-creates the window without WS_EX_CLIENTEDGE, and the client gets
  // the full 100 pixels of height back.
  box->SetBorderStyle(TBorderStyle::bsNone);
  EXPECT_EQ(GetWindowLong(box->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  EXPECT_EQ(box->ClientRect(), (TRect{0, 0, 200 - bar, 100}));
  EXPECT_EQ(child->Parent(), box) << "children survive the re-creation";
}

}  // namespace
