/*
 * Tests for the cool bar, control bar, status bar and tool bar: where children are laid out, what
 * pixels are painted, what the bars answer to their messages, how they react to mouse input, and
 * that a handler which frees its bar ends the work cleanly. Each test creates its controls owned
 * by Form, so they are freed with it, then calls ShowForm and compares bounds, pixel colours or
 * message replies against numbers built from the layout rules the bars are expected to follow.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/text.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/drawframe.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/stdctrls_testing.h"

namespace {

// Fixture adding two helpers to TStdTest: making a panel placed in any parent, and measuring text
// in the form's font.
class ComBarTest : public TStdTest {
 public:
  TPanel* Panel(TWinControl* Parent, int32_t X, int32_t Y, int32_t W, int32_t H) {
    // The panel is owned by the form, so the form frees it, while SetParent places it in Parent,
    // which may be a bar.
    auto* p = new TPanel(Form.get());
    p->SetBounds(X, Y, W, H);
    p->SetParent(Parent);
    return p;
  }
  int32_t TextWidth(const String& Text) {
    // Measures on a screen DC with the form's font selected, which is the font the bars' headers
    // inherit; the DC is released before the width in pixels is returned.
    HDC dc = GetDC(nullptr);
    SelectObject(dc, Form->Font()->Handle());
    TSize sz;
    GetTextExtentPoint32(dc, Text.c_str(), int32_t(Text.size()), &sz);
    ReleaseDC(nullptr, dc);
    return sz.cx;
  }
};

// ---- Cool bar ---------------------------------------------------------------------------------

TEST_F(ComBarTest, CoolBandChildrenSitAfterTheirHeader) {
  // One blank 16x16 image makes ImageIndex 0 valid, so the first band's header reserves 16 pixels
  // for it.
  auto* images = new TImageList(Form.get());
  images->SetWidth(16);
  images->SetHeight(16);
  TBitmap pic;
  pic.SetSize(16, 16);
  images->Add(&pic, nullptr);
  auto* cb = new TCoolBar(Form.get());
  cb->SetParent(Form.get());
  cb->SetAlign(TAlign::alNone);
  cb->SetBounds(0, 0, 300, 100);
  cb->SetImages(images);
  TPanel* a = Panel(cb, 0, 0, 80, 22);  // a child gets a band of its own
  ASSERT_EQ(cb->Bands()->Count(), 1);
  TCoolBand* ba = cb->Bands()->Items(0);
  EXPECT_EQ(ba->Control(), a);
  ba->SetText("Tools");
  ba->SetImageIndex(0);
  ba->SetWidth(150);
  TCoolBand* bb = cb->Bands()->Add();
  // b starts on the form; SetControl has to move it into the bar, which the check on b's parent
  // below confirms.
  TPanel* b = Panel(Form.get(), 0, 0, 60, 22);
  bb->SetControl(b);
  // bb stays on ba's row, while bc keeps its default and starts the second row, as the expected
  // rectangles and the row count of 2 show.
  bb->SetBreak(false);
  bb->SetFixedSize(true);
  TCoolBand* bc = cb->Bands()->Add();
  bc->SetControl(Panel(Form.get(), 0, 0, 60, 30));
  ShowForm();
  EXPECT_EQ(cb->Bands()->Count(), 3);
  EXPECT_EQ(b->Parent(), cb);

  // Header: text, 2 + image, 4, and 4 + the 5-pixel gripper of a movable band.
  const int32_t head = TextWidth("Tools") + 2 + 16 + 4 + 4 + 5;
  // A row is as tall as the tallest of the 22-pixel child, the 16-pixel image and the font, plus
  // 4; with a 16-pixel font that gives 26.
  const int32_t row0 = std::max({22, 16, StdFontHeight(Form->Font()->Handle())}) + 4;
  struct TCase {
    TControl* Child;
    TRect Bounds;
  };
  const TCase cases[] = {
      {a, TRect{head, 2, 150 - 2, 24}},
      {b, TRect{152 + 4, 2, 300 - 2, 24}},                                      // fixed size: no gripper, header 4
      {bc->Control(), TRect{4 + 9, row0 + 2 + 2, 300 - 2, row0 + 2 + 2 + 30}},  // next row, after the border
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Child->BoundsRect(), c.Bounds) << c.Child->Name();
  TRect borders;
  // RB_GETBANDBORDERS fills the rectangle for band 0, whose Left must equal the header width
  // computed above.
  cb->Perform(RB_GETBANDBORDERS, 0, reinterpret_cast<LPARAM>(&borders));
  EXPECT_EQ(borders.Left, head);
  EXPECT_EQ(cb->Perform(RB_GETROWCOUNT, 0, 0), 2);

  // Without text shown the header shrinks; the height follows the rows with AutoSize.
  cb->SetShowText(false);
  // Dropping the text leaves 2 + 16 + 4 + 4 + 5 - 2 = 29 pixels before a.
  EXPECT_EQ(a->Left(), 2 + 16 + 4 + 4 + 5 - 2);
  cb->SetAutoSize(true);
  // With AutoSize the height becomes the first row, a 2-pixel gap and the second row's 30-pixel
  // child plus 4.
  EXPECT_EQ(cb->Height(), row0 + 2 + 34);
  // A child taken off the bar takes its band with it.
  b->SetParent(Form.get());
  EXPECT_EQ(cb->Bands()->Count(), 2);
}

TEST_F(ComBarTest, VerticalCoolBarStacksHeadersDownwards) {
  auto* cb = new TCoolBar(Form.get());
  cb->SetParent(Form.get());
  cb->SetAlign(TAlign::alNone);
  cb->SetBounds(0, 0, 200, 60);
  cb->SetVertical(true);  // now 60 x 200
  TPanel* a = Panel(cb, 0, 0, 30, 50);
  cb->Bands()->Items(0)->SetText("V");
  ShowForm();
  EXPECT_EQ(cb->Width(), 60);
  // In a vertical bar the header runs down the bar, so its length comes from the font height
  // instead of the text width.
  const int32_t head = StdFontHeight(Form->Font()->Handle()) + 4 + 4 + 5;
  // The 30-pixel-wide child keeps its width from x = 2 and runs from the header down to 2 pixels
  // above the bottom.
  EXPECT_EQ(a->BoundsRect(), (TRect{2, head, 32, 200 - 2}));
}

TEST_F(ComBarTest, CoolBarPlainLookGripperAndBackgroundBitmap) {
  auto* cb = new TCoolBar(Form.get());
  cb->SetParent(Form.get());
  cb->SetBounds(0, 0, 300, 60);
  Panel(cb, 0, 0, 80, 22);
  ShowForm();
  // The gripper's raised double line at the band's start.
  EXPECT_EQ(PixelOf(cb->Handle(), 1, 10), Rgb(clBtnHighlight));
  EXPECT_EQ(PixelOf(cb->Handle(), 2, 10), Rgb(clBtnShadow));
  EXPECT_EQ(PixelOf(cb->Handle(), 3, 10), Rgb(clBtnHighlight));
  // Far from any band, the default background is button face.
  EXPECT_EQ(PixelOf(cb->Handle(), 250, 40), Rgb(clBtnFace));
  TBitmap tile;
  tile.SetSize(8, 8);
  tile.Canvas()->Brush()->SetColor(clRed);
  tile.Canvas()->FillRect(TRect{0, 0, 8, 8});
  // The 8x8 tile is repeated over the bar, so even row 1 at x = 250 shows red.
  cb->SetBitmap(&tile);
  Pump();
  EXPECT_EQ(PixelOf(cb->Handle(), 250, 1), Rgb(clRed));
}

// ---- Control bar -----------------------------------------------------------------------------

TEST_F(ComBarTest, ControlBarBandsSnapToRowsWithoutOverlapping) {
  auto* bar = new TControlBar(Form.get());
  bar->SetParent(Form.get());
  bar->SetBounds(0, 0, 300, 80);
  TPanel* p1 = Panel(bar, 0, 0, 50, 20);
  TPanel* p2 = Panel(bar, 30, 30, 60, 20);
  TPanel* p3 = Panel(bar, 20, 5, 40, 20);  // lands on p1's band in row 0
  ShowForm();
  // p1 moves right by the 11-pixel grabber and down to y = 2. p2, dropped at y = 30, snaps to the
  // second row at y = 28.
  EXPECT_EQ(p1->BoundsRect(), (TRect{11, 2, 61, 22}));
  EXPECT_EQ(p2->BoundsRect(), (TRect{30, 28, 90, 48}));
  // p3 overlapped p1 on row 0, so it is pushed after p1's band: 61 + a 2-pixel gap + its own
  // 11-pixel grabber.
  EXPECT_EQ(p3->BoundsRect(), (TRect{61 + 2 + 11, 2, 61 + 2 + 11 + 40, 22}));
  // The band spans the grabber, the child and 2 more pixels: from 0 to 61 + 2, and 24 high.
  EXPECT_EQ(TCustomControlBar::BandRect(p1), (TRect{0, 0, 63, 24}));
  // The plain look: a raised frame and two grabber lines.
  EXPECT_EQ(PixelOf(bar->Handle(), 3, 10), Rgb(clBtnHighlight));
  EXPECT_EQ(PixelOf(bar->Handle(), 5, 10), Rgb(clBtnShadow));
  EXPECT_EQ(PixelOf(bar->Handle(), 0, 10), Rgb(clBtnHighlight));

  // Dragging p1 by its grabber to the second row.
  std::vector<String> moves;
  // Records each band move the bar reports during the drag below.
  bar->OnBandMove = [&](TObject*, TControl* C, TRect& R) {
    moves.push_back(C == p1 ? "p1" : "?");
    (void)R;
  };
  // (4, 10) lies in p1's grabber, which covers x 0 to 11 of its band.
  TPoint p = bar->ClientToScreen(TPoint{4, 10});
  H().MouseDown(p.X, p.Y);
  Pump();
  p = bar->ClientToScreen(TPoint{150, 36});
  H().MouseMove(p.X, p.Y);
  H().MouseUp(p.X, p.Y);
  Pump();
  EXPECT_FALSE(moves.empty());
  EXPECT_EQ(p1->Top(), 28);
  // The band is moved by the mouse delta of 146, so it now starts at 146, and the child sits after
  // the 11-pixel grabber: 146 + 11 = 157. Row two is at y = 28, as for p2.
  EXPECT_EQ(p1->Left(), 157);

  // Picture tiles the background.
  TBitmap tile;
  tile.SetSize(5, 5);
  tile.Canvas()->Brush()->SetColor(clRed);
  tile.Canvas()->FillRect(TRect{0, 0, 5, 5});
  bar->Picture()->SetBitmap(&tile);
  Pump();
  // The 5x5 red tile is repeated over the free background.
  EXPECT_EQ(PixelOf(bar->Handle(), 250, 70), Rgb(clRed));
}

// A skin-like descendant that paints background and band frames itself.
class TPaintedBar : public TControlBar {
 public:
  using TControlBar::TControlBar;
  // Every rectangle passed to PaintControlFrame, in call order, so tests can read the band
  // rectangles the bar used.
  std::vector<TRect> Frames;

 protected:
  // Replaces the bar's own painting: a green background, then one frame call for each child, with
  // the rectangle from BandRect.
  void Paint() override {
    Canvas()->Brush()->SetColor(clGreen);
    Canvas()->FillRect(ClientRect());
    for (int32_t i = 0; i < ControlCount(); ++i) PaintControlFrame(Canvas(), Controls(i), BandRect(Controls(i)));
  }
  // Paints an 11-pixel red strip over the band's grabber area in place of the usual frame.
  void PaintControlFrame(TCanvas* C, TControl*, const TRect& R) override {
    Frames.push_back(R);
    C->Brush()->SetColor(clRed);
    C->FillRect(TRect{R.Left, R.Top, R.Left + 11, R.Bottom});
  }
};

TEST_F(ComBarTest, OverriddenPaintAndPaintControlFrameTakeOver) {
  auto* bar = new TPaintedBar(Form.get());
  bar->SetParent(Form.get());
  bar->SetBounds(0, 0, 300, 60);
  Panel(bar, 40, 2, 50, 20);
  ShowForm();
  EXPECT_EQ(PixelOf(bar->Handle(), 200, 40), Rgb(clGreen));
  // The panel at x = 40 gives a band from 40 - 11 = 29, so x = 32 falls in the red strip.
  EXPECT_EQ(PixelOf(bar->Handle(), 32, 10), Rgb(clRed));
  ASSERT_FALSE(bar->Frames.empty());
  // Band right edge: 40 + 50 for the child, plus 2.
  EXPECT_EQ(bar->Frames.back(), (TRect{29, 0, 92, 24}));
}

// ---- Status bar ------------------------------------------------------------------------------

TEST_F(ComBarTest, StatusBarPanelsAndSimpleText) {
  // A sizeable form gives the status bar's grip something to resize, which the hit test below
  // relies on.
  Form->SetBorderStyle(TBorderStyle::bsSizeable);
  auto* sb = new TStatusBar(Form.get());
  sb->SetParent(Form.get());
  for (const char* t : {"one", "two", "three"}) sb->Panels()->Add()->SetText(t);
  sb->Panels()->Items(0)->SetWidth(80);
  sb->Panels()->Items(1)->SetWidth(60);
  sb->Panels()->Items(1)->SetAlignment(TAlignment::taRightJustify);
  sb->Panels()->Items(2)->SetStyle(TStatusPanelStyle::psOwnerDraw);
  std::vector<TRect> drawn;
  // Only the owner-draw panel, index 2, should reach this handler.
  sb->OnDrawPanel = [&](TStatusBar* S, TStatusPanel* P, const TRect& R) {
    EXPECT_EQ(P->Index(), 2);
    drawn.push_back(R);
    S->Canvas()->Brush()->SetColor(clRed);
    S->Canvas()->FillRect(R);
  };
  ShowForm();
  EXPECT_EQ(sb->Align(), TAlign::alBottom);
  EXPECT_EQ(sb->Top() + sb->Height(), Form->ClientHeight());
  const int32_t w = sb->ClientWidth();
  TRect r;
  sb->Perform(SB_GETRECT, 1, reinterpret_cast<LPARAM>(&r));
  // Panel 1 starts after panel 0's 80 pixels and a 2-pixel gap, at 82, and ends at 82 + 58 = 140.
  EXPECT_EQ(r, (TRect{82, 2, 140, sb->ClientHeight()}));
  sb->Perform(SB_GETRECT, 2, reinterpret_cast<LPARAM>(&r));
  // As the last panel, panel 2 runs from 142 to the bar's right edge.
  EXPECT_EQ(r, (TRect{142, 2, w, sb->ClientHeight()}));
  char buf[16];
  // The low word is the text length. The right-justified panel's text comes back prefixed with two
  // tabs, so "two" reads as 5 characters.
  EXPECT_EQ(LOWORD(uintptr_t(sb->Perform(SB_GETTEXT, 1, reinterpret_cast<LPARAM>(buf)))), 5);
  EXPECT_EQ(String(buf), "\t\ttwo");
  ASSERT_FALSE(drawn.empty());
  // The owner-draw rectangle is the panel rectangle inset by 1 pixel on each side.
  EXPECT_EQ(drawn.back(), (TRect{143, 3, w - 1, sb->ClientHeight() - 1}));
  EXPECT_EQ(PixelOf(sb->Handle(), 150, 8), Rgb(clRed));
  // The grip sizes the form.
  TPoint corner = sb->ClientToScreen(TPoint{w - 3, sb->ClientHeight() - 3});
  // A point 3 pixels inside the bottom-right corner must hit the grip.
  EXPECT_EQ(SendMessage(sb->Handle(), WM_NCHITTEST, 0, PointToLParam(corner)), HTBOTTOMRIGHT);

  sb->SetSimplePanel(true);
  sb->SetSimpleText("busy");
  EXPECT_EQ(sb->Perform(SB_ISSIMPLE, 0, 0), 1);
  // SB_SIMPLEID reads the simple-mode text, "busy", which is 4 characters long.
  EXPECT_EQ(LOWORD(uintptr_t(sb->Perform(SB_GETTEXT, SB_SIMPLEID, reinterpret_cast<LPARAM>(buf)))), 4);
  EXPECT_EQ(String(buf), "busy");
  sb->SetSizeGrip(false);
  // Without the grip, the same corner no longer sizes the form.
  EXPECT_NE(SendMessage(sb->Handle(), WM_NCHITTEST, 0, PointToLParam(corner)), HTBOTTOMRIGHT);
}

// ---- Tool bar --------------------------------------------------------------------------------

TEST_F(ComBarTest, ToolButtonsInARowWrapAndCheckInGroups) {
  auto* tb = new TToolBar(Form.get());
  tb->SetParent(Form.get());
  tb->SetAlign(TAlign::alNone);
  // Buttons are 23 pixels wide and the separator 8, so 0-23, 23-31, 31-54 and 54-77 fit in the
  // 90-pixel width. The fifth button would end at 100, so it wraps to y = 22.
  tb->SetBounds(0, 0, 90, 29);
  std::vector<TToolButton*> buttons;
  std::vector<String> clicks;
  for (int32_t i = 0; i < 5; ++i) {
    auto* b = new TToolButton(Form.get());
    b->SetParent(tb);
    b->OnClick = [&clicks, i](TObject*) { clicks.push_back("click " + std::to_string(i)); };
    buttons.push_back(b);
  }
  buttons[1]->SetStyle(TToolButtonStyle::tbsSeparator);
  for (int32_t i : {2, 3}) {
    buttons[size_t(i)]->SetStyle(TToolButtonStyle::tbsCheck);
    buttons[size_t(i)]->SetGrouped(true);
  }
  ShowForm();
  EXPECT_EQ(buttons[0]->BoundsRect(), (TRect{0, 0, 23, 22}));
  EXPECT_EQ(buttons[1]->BoundsRect(), (TRect{23, 0, 31, 22}));
  EXPECT_EQ(buttons[2]->BoundsRect(), (TRect{31, 0, 54, 22}));
  EXPECT_EQ(buttons[4]->BoundsRect(), (TRect{0, 22, 23, 44}));  // wrapped
  // x = 40 hits button 2 and x = 60 hits button 3. In the same group, pressing 3 releases 2.
  ClickAt(tb, 40, 10);
  ClickAt(tb, 60, 10);
  EXPECT_FALSE(buttons[2]->Down());
  EXPECT_TRUE(buttons[3]->Down());
  ClickAt(tb, 60, 10);  // a grouped button without AllowAllUp stays down
  EXPECT_TRUE(buttons[3]->Down());
  EXPECT_EQ(clicks, (std::vector<String>{"click 2", "click 3", "click 3"}));
  // Down is drawn sunken.
  EXPECT_EQ(PixelOf(tb->Handle(), 54, 5), Rgb(clBtnShadow));
}

// ---- A handler freeing the bar ---------------------------------------------------------------

// A handler that frees the bar during its layout or its paint ends the work it
// came from: nothing freed is touched after it (ASan), and the form goes on.
TEST_F(ComBarTest, AHandlerFreeingTheBarEndsItsLayoutOrPaint) {
  // Each case builds one kind of bar, wires a handler to freeing, and then does something that
  // should fire that handler.
  struct TCase {
    const char* What;
    // Builds the bar and arms the handler; answers the bar.
    std::function<TWinControl*()> Arm;
    std::function<void(TWinControl*)> Act;
  };
  // Handlers capture freeing, which calls whatever free holds at that moment; it stays empty while
  // the bar is built and settles.
  std::function<void()> free;
  auto freeing = [&](TObject*) {
    if (free) free();
  };
  const TCase cases[] = {
      {"a tool button's OnResize as the bar lays its buttons out",
       [&]() -> TWinControl* {
         auto* tb = new TToolBar(Form.get());
         tb->SetParent(Form.get());
         for (int32_t i = 0; i < 3; ++i) {
           auto* b = new TToolButton(Form.get());
           b->SetParent(tb);
           b->OnResize = freeing;
         }
         return tb;
       },
       [](TWinControl* bar) { static_cast<TToolBar*>(bar)->SetButtonWidth(40); }},
      {"a control bar's own OnResize as its layout fits its height",
       [&]() -> TWinControl* {
         auto* bar = new TControlBar(Form.get());
         bar->SetParent(Form.get());
         bar->SetBounds(0, 0, 300, 80);
         Panel(bar, 0, 0, 50, 20);
         bar->OnResize = freeing;
         return bar;
       },
       [](TWinControl* bar) { bar->SetAutoSize(true); }},
      {"a cool band's child OnResize as the bar narrows",
       [&]() -> TWinControl* {
         auto* cb = new TCoolBar(Form.get());
         cb->SetParent(Form.get());
         cb->SetAlign(TAlign::alNone);
         cb->SetBounds(0, 0, 300, 100);
         Panel(cb, 0, 0, 80, 22);
         // Narrowing the bar shrinks this last band's child, which fires its OnResize.
         Panel(cb, 0, 0, 80, 22)->OnResize = freeing;  // the last band fills the row
         return cb;
       },
       [](TWinControl* bar) { bar->SetWidth(200); }},
      {"an owner-drawn status panel's OnDrawPanel",
       [&]() -> TWinControl* {
         auto* sb = new TStatusBar(Form.get());
         sb->SetParent(Form.get());
         sb->Panels()->Add()->SetStyle(TStatusPanelStyle::psOwnerDraw);
         sb->Panels()->Add()->SetText("after");
         sb->OnDrawPanel = [&](TStatusBar*, TStatusPanel*, const TRect&) {
           if (free) free();
         };
         return sb;
       },
       [](TWinControl* bar) { bar->Repaint(); }},
  };
  ShowForm();
  for (const TCase& c : cases) {
    TWinControl* bar = c.Arm();
    // Lets the layout and paint done while building the bar finish before free is armed, so only
    // the action under test can free the bar.
    Pump();
    TComponent* victim = bar;
    int32_t frees = 0;
    // Frees the bar on the first call only; clearing victim first turns the calls made during the
    // bar's own destruction into no-ops.
    free = [&] {
      if (victim == nullptr) return;
      ++frees;
      TComponent* gone = victim;
      victim = nullptr;  // its own destruction may fire events too
      delete gone;
    };
    // The action must return normally even though the bar has been deleted within it.
    c.Act(bar);
    Pump();
    EXPECT_EQ(frees, 1) << c.What;
    // The rest goes with the form's other controls.
    free = nullptr;
    while (Form->ComponentCount() > 0) delete Form->Components(Form->ComponentCount() - 1);
  }
}

}  // namespace
