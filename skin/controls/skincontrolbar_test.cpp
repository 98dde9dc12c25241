/*
 * Tests the two skinned bars against the test kit's skin. Each test builds bars on the fixture's
 * form, pumps messages, then reads pixels from the whole window or its client area and compares
 * them with the colours of the kit's controlbar description. SetUp gives the skin distinct button
 * colours, so fallback grips and header text can be told apart from picture colours.
 */
#include "skin/controls/skincontrolbar.h"

#include <gtest/gtest.h>

#include "platform/gui/win_paint.h"
#include "platform/vcl/extctrls.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinspeedbutton.h"
#include "skin/controls/skintoolbar.h"
#include "skin/controls/testkit/skinkit_bands.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/data/storedskin.h"

namespace {

using namespace SkinKit;

constexpr TColor kLight = Rgb(250, 250, 120);
constexpr TColor kShadow = Rgb(20, 20, 20);
constexpr TColor kText = Rgb(200, 0, 90);

class SkinBands : public TSkinKitTest {
 public:
  void SetUp() override {
    TSkinKitTest::SetUp();
    Skin->SkinColors.CBtnHighLight = kLight;
    Skin->SkinColors.CBtnShadow = kShadow;
    Skin->SkinColors.CBtnText = kText;
  }
  // Returns the skin's own description object, not a copy; a bar sees edits to it at its next skin
  // read, because Read copies the description each time.
  TbsDataSkinControlBar* Description() {
    return dynamic_cast<TbsDataSkinControlBar*>(
        Skin->ControlDescriptions[size_t(Skin->GetControlIndex("controlbar"))].get());
  }
  template <class TBar>
  TBar* Bar(const TRect& R) {
    // alNone keeps the given bounds, and the form owns the bar, so a test deletes each bar it no
    // longer needs before the next case.
    auto* b = new TBar(Form.get());
    b->SetParent(Form.get());
    b->SetAlign(TAlign::alNone);
    b->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    return b;
  }
  TPanel* Child(TWinControl* Parent, const TRect& R) {
    auto* p = new TPanel(Form.get());
    // Bounds are set before the parent, so the child enters its parent already placed at R.
    p->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    p->SetParent(Parent);
    return p;
  }
  // The whole window, frame included.
  static TColor WindowProbe(TWinControl* C, int32_t X, int32_t Y) {
    std::unique_ptr<TBitmap> b = WindowPixels(C->Handle(), true);
    // A failed capture gives -1, a value no probe expects.
    return b ? b->Canvas()->Pixels(X, Y) : TColor(-1);
  }
};

// ---- Control bar ------------------------------------------------------------------------------

TEST_F(SkinBands, UnskinnedControlBarPaintsLikeThePlatformBar) {
  struct TCase {
    bool WithSkin;
    const char* Name;
  };
  // Two ways to stay unskinned: no skin data at all, or skin data without a description of that
  // name.
  const TCase cases[] = {{false, "controlbar"}, {true, "nosuchbar"}};
  ShowForm();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TControlBar* plain = Bar<TControlBar>(TRect{0, 0, 150, 60});
    auto* skinned = Bar<TbsSkinControlBar>(TRect{160, 0, 310, 60});
    skinned->SetSkinDataName(c.Name);
    if (c.WithSkin) skinned->SetSkinData(Skin.get());
    for (TWinControl* b : {static_cast<TWinControl*>(plain), static_cast<TWinControl*>(skinned)}) {
      Child(b, TRect{11, 2, 71, 24});
      Child(b, TRect{90, 28, 140, 50});
    }
    Pump();
    EXPECT_EQ(skinned->SkinIndex(), -1);
    // An unskinned bar keeps the platform bar's client size, so the two captures line up pixel for
    // pixel.
    EXPECT_EQ(skinned->ClientWidth(), plain->ClientWidth());
    std::unique_ptr<TBitmap> a = WindowPixels(plain->Handle(), true), b = WindowPixels(skinned->Handle(), true);
    ASSERT_TRUE(a && b);
    int32_t differ = 0;
    // Every pixel of both windows is compared, frame included, and any difference counts.
    for (int32_t y = 0; y < a->Height(); ++y)
      for (int32_t x = 0; x < a->Width(); ++x) differ += a->Canvas()->Pixels(x, y) != b->Canvas()->Pixels(x, y);
    EXPECT_EQ(differ, 0);
    delete plain;
    delete skinned;
  }
}

// The frame lives in the non-client area only with SkinBevel; the client
// area never turns negative.
TEST_F(SkinBands, ControlBarFrameAndClientArea) {
  struct TCase {
    bool Bevel;
    int32_t W, H;
    int32_t ClientW, ClientH;
    TColor Corner;  // window pixel (0, 0)
  };
  // With SkinBevel, the client area shrinks by the edge size on each side; for the 4 x 4 bar,
  // CalcClientRect clamps the client size to 0 rather than letting it go negative.
  const int32_t e = BandBarEdgeSize;
  const TCase cases[] = {
      {false, 120, 50, 120, 50, BandBarFace},
      {true, 120, 50, 120 - 2 * e, 50 - 2 * e, BandBarEdge},
      {true, 4, 4, 0, 0, BandBarEdge},
  };
  ShowForm();
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Bevel << " " << c.W);
    auto* bar = Bar<TbsSkinControlBar>(TRect{10, 10, 10 + c.W, 10 + c.H});
    bar->SetSkinData(Skin.get());
    bar->SetSkinBevel(c.Bevel);  // on a skinned bar: a new window with the new frame
    Pump();
    EXPECT_EQ(bar->SkinIndex(), Skin->GetControlIndex("controlbar"));
    EXPECT_EQ(bar->ClientWidth(), c.ClientW);
    EXPECT_EQ(bar->ClientHeight(), c.ClientH);
    // Pixel (0, 0) of the whole window shows the frame edge with a bevel and the bar face without
    // one.
    EXPECT_EQ(WindowProbe(bar, 0, 0), c.Corner);
    if (c.ClientW > 0) {
      EXPECT_EQ(Probe(bar, 0, 0), BandBarFace);
      // The window's right edge, halfway down, shows the same split.
      EXPECT_EQ(WindowProbe(bar, c.W - 1, c.H / 2), c.Bevel ? BandBarEdge : BandBarFace);
    }
    delete bar;
  }
}

// Each child's band: 11 pixels of grabber at its left, 2 on the other sides.
TEST_F(SkinBands, ControlBarFramesEveryBand) {
  ShowForm();
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent);
    // The transparency key is the grabber colour, so with transparency on, the grabber pixels let
    // the bar face show through.
    Description()->ItemTransparent = transparent;
    Description()->ItemTransparentColor = BandGrab;
    auto* bar = Bar<TbsSkinControlBar>(TRect{10, 10, 210, 60});
    // Row snapping is off, so the child stays where it is put and its band rectangle can be
    // checked exactly.
    bar->SetRowSnap(false);
    bar->SetSkinData(Skin.get());
    TPanel* p = Child(bar, TRect{40, 10, 120, 30});
    Pump();
    const TRect band = TCustomControlBar::BandRect(p);
    // The child {40, 10, 120, 30} gets a band 11 pixels wider at the left and 2 pixels wider on
    // every other side.
    ASSERT_EQ(band, (TRect{29, 8, 122, 32}));
    EXPECT_EQ(Probe(bar, band.Left + 5, band.Top + 12), transparent ? BandBarFace : BandGrab);
    EXPECT_EQ(Probe(bar, band.Right - 1, band.Top + 12), BandItemEdge);
    EXPECT_EQ(Probe(bar, band.Left + 40, band.Top), BandItemEdge);
    EXPECT_EQ(Probe(bar, band.Left + 40, band.Bottom - 1), BandItemEdge);
    // Just outside the band on either side, the bar's background remains.
    EXPECT_EQ(Probe(bar, band.Left - 1, band.Top + 12), BandBarFace);
    EXPECT_EQ(Probe(bar, band.Right, band.Top + 12), BandBarFace);
    delete bar;
  }
}

TEST_F(SkinBands, SkinnedPanelMovingInAControlBarRepaintsTheBar) {
  ShowForm();
  auto* bar = Bar<TbsSkinControlBar>(TRect{10, 10, 210, 60});
  bar->SetSkinData(Skin.get());
  auto* panel = new TbsSkinPanel(Form.get());
  panel->SetParent(bar);
  panel->SetBounds(20, 2, 60, 22);
  Pump();
  // Nothing is left to repaint after pumping, so any update region afterwards comes from the move
  // message alone.
  ASSERT_FALSE(GetUpdateRect(bar->Handle(), nullptr, false));
  SendMessage(panel->Handle(), WM_MOVE, 0, 0);
  EXPECT_TRUE(GetUpdateRect(bar->Handle(), nullptr, false));
}

// ---- Cool bar ----------------------------------------------------------------------------------

// Grips: the skin's grip pictures when it has both, else two raised double
// lines in its button colours; the text in its button text colour.
TEST_F(SkinBands, CoolBarGripsAndHeaderText) {
  struct TCase {
    bool Grips;
    bool Vertical;
  };
  // Every pairing of picture grips or fallback lines with horizontal or vertical layout.
  const TCase cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  ShowForm();
  const TRect hgrip = Description()->HGripRect, vgrip = Description()->VGripRect;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Grips << " " << c.Vertical);
    // Empty grip rectangles make PaintGrip fall back to its lines; the original rectangles are
    // restored at the end.
    Description()->HGripRect = c.Grips ? hgrip : TRect{};
    Description()->VGripRect = c.Grips ? vgrip : TRect{};
    auto* cb = Bar<TbsSkinCoolBar>(TRect{10, 10, 210, 70});
    cb->SetVertical(c.Vertical);
    // Without the bevel, no non-client frame is taken, so client and window coordinates match.
    cb->SetSkinBevel(false);
    TPanel* p = Child(cb, TRect{0, 0, 40, 30});
    cb->Bands()->Items(0)->SetText("Tools");
    cb->SetSkinData(Skin.get());
    Pump();
    TRect borders;
    cb->Perform(RB_GETBANDBORDERS, 0, reinterpret_cast<LPARAM>(&borders));
    const TRect ctl = p->BoundsRect();
    if (!c.Vertical) {
      // L is where PaintBand's grip strip begins: the control's left, minus the header size, plus
      // 1. y is the control's middle row.
      const int32_t L = ctl.Left - borders.Left + 1, y = ctl.Top + ctl.Height() / 2;
      const TColor want[4] = {c.Grips ? GripMiddle : kLight, c.Grips ? GripMiddle : kShadow,
                              c.Grips ? GripMiddle : kLight, c.Grips ? GripMiddle : kShadow};
      // Picture grips are probed from L; fallback lines start 1 pixel in and alternate light and
      // shadow.
      for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(Probe(cb, L + (c.Grips ? k : k + 1), y), want[k]) << k;
      if (c.Grips) {
        EXPECT_EQ(Probe(cb, L, ctl.Top), GripCap);
      }
      // The header text is looked for between the grip strip and the control, in the skin's text
      // colour.
      EXPECT_GT(CountColor(cb->Handle(), TRect{L + 4, ctl.Top, ctl.Left, ctl.Bottom}, kText), 0);
    } else {
      const int32_t T = ctl.Top - borders.Top + 1, x = ctl.Left + ctl.Width() / 2;
      for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(Probe(cb, x, T + (c.Grips ? k : k + 1)), c.Grips ? GripMiddle : (k % 2 == 0 ? kLight : kShadow)) << k;
      if (c.Grips) {
        EXPECT_EQ(Probe(cb, ctl.Left, T), GripCap);
      }
    }
    // The client's bottom-right pixel shows the bar background.
    EXPECT_EQ(Probe(cb, cb->ClientWidth() - 1, cb->ClientHeight() - 1), BandBarFace);
    delete cb;
  }
  Description()->HGripRect = hgrip;
  Description()->VGripRect = vgrip;
}

TEST_F(SkinBands, CoolBarSkinChangeRecreatesItsWindowKeepingTheBands) {
  ShowForm();
  auto* cb = Bar<TbsSkinCoolBar>(TRect{10, 10, 290, 70});
  cb->SetSkinBevel(false);
  TPanel* p = Child(cb, TRect{0, 0, 40, 30});
  Pump();
  const TRect placed = p->BoundsRect();
  // Attaching a skin and then removing it must each produce a new window, while the single band,
  // the rebar's own band count and the child's place all stay as they were.
  for (TbsSkinData* skin : {Skin.get(), static_cast<TbsSkinData*>(nullptr)}) {
    HWND old = cb->Handle();
    cb->SetSkinData(skin);
    Pump();
    EXPECT_FALSE(IsWindow(old));
    EXPECT_EQ(cb->Bands()->Count(), 1);
    EXPECT_EQ(cb->Perform(RB_GETBANDCOUNT, 0, 0), 1);
    EXPECT_EQ(p->BoundsRect(), placed);
  }
}

// Inside a cool bar the tool bar leaves its frame alone when its scroll
// buttons appear; the band's next sizing computes it.
TEST_F(SkinBands, ToolBarInACoolBarShowsScrollButtonsWithoutAFrameChange) {
  ShowForm();
  auto* cb = Bar<TbsSkinCoolBar>(TRect{10, 10, 290, 70});
  auto* tb = new TbsSkinToolBar(Form.get());
  tb->SetCanScroll(true);
  tb->SetParent(cb);
  tb->SetBounds(0, 0, 100, 30);
  Pump();
  const int32_t width = tb->Width();
  for (int32_t i = 0; i < 10; ++i) {
    auto* s = new TbsSkinSpeedButton(Form.get());
    s->SetUseSkinSize(false);
    s->SetParent(tb);
    s->SetBounds(40 * i, 0, 40, 22);
  }
  // Ten 40-pixel buttons overflow the 100-pixel tool bar, and UpdateScrollState then shows the
  // scroll buttons.
  tb->UpdateScrollState();
  Pump();
  ASSERT_TRUE(tb->ScrollButtonVisible(1));
  // Showing the buttons leaves the client width unchanged.
  EXPECT_EQ(tb->ClientWidth(), width);
  // Narrowing the cool bar makes its band size the tool bar again, and only then is room taken for
  // both scroll buttons.
  cb->SetWidth(cb->Width() - 20);
  Pump();
  EXPECT_EQ(tb->ClientWidth(), tb->Width() - 2 * TbsSkinToolBar::ScrollButtonWidth);
}

// ---- Both ------------------------------------------------------------------------------------

TEST_F(SkinBands, PaintFrameMessageAnswersOnlyTheSkinsMark) {
  struct TCase {
    bool Cool;
    bool Bevel;
    LPARAM Mark;
    LRESULT Answer;
    TColor Corner;  // of the given context
  };
  const TColor white = SkinKit::Rgb(255, 255, 255);
  // For each bar kind: a bevel with the mark paints the frame, no bevel answers without painting,
  // and a wrong mark gets 0 and leaves the target untouched.
  const TCase cases[] = {
      {false, true, bsSkinPaintAnswer, bsSkinPaintAnswer, BandBarEdge},
      {false, false, bsSkinPaintAnswer, bsSkinPaintAnswer, white},
      {false, true, 0, 0, white},
      {true, true, bsSkinPaintAnswer, bsSkinPaintAnswer, BandBarEdge},
      {true, false, bsSkinPaintAnswer, bsSkinPaintAnswer, white},
      {true, true, 1, 0, white},
  };
  ShowForm();
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Cool << " " << c.Bevel << " " << c.Mark);
    TWinControl* bar = nullptr;
    if (c.Cool) {
      auto* b = Bar<TbsSkinCoolBar>(TRect{10, 10, 130, 60});
      b->SetSkinBevel(c.Bevel);
      b->SetSkinData(Skin.get());
      bar = b;
    } else {
      auto* b = Bar<TbsSkinControlBar>(TRect{10, 10, 130, 60});
      b->SetSkinBevel(c.Bevel);
      b->SetSkinData(Skin.get());
      bar = b;
    }
    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf24bit);
    target.SetSize(bar->Width(), bar->Height());
    target.Canvas()->Brush()->SetColor(white);
    target.Canvas()->FillRect(TRect{0, 0, target.Width(), target.Height()});
    // WParam carries the target bitmap's DC, and the answer together with the target's pixels
    // shows what the bar did.
    const LRESULT r =
        SendMessage(bar->Handle(), WM_SKIN_PAINTFRAME, reinterpret_cast<WPARAM>(target.Canvas()->Handle()), c.Mark);
    EXPECT_EQ(r, c.Answer);
    EXPECT_EQ(target.Canvas()->Pixels(0, 0), c.Corner);
    EXPECT_EQ(target.Canvas()->Pixels(60, 25), white) << "the client area is left alone";
    delete bar;
  }
}

// Control bars and cool bars plain, on the kit and on skin 9.
TEST_F(SkinBands, ContactSheet) {
  auto skin9 = std::make_unique<TbsSkinData>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  // The skin file must load before any bar is made, otherwise the sheet would not compare like
  // with like.
  container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
  ASSERT_TRUE(skin9->LoadCompressedStoredSkin(&container));
  ShowForm();
  Form->SetBounds(50, 50, 640, 330);
  Form->SetColor(clWhite);
  // Row 0 has no skin data, row 1 the kit skin, and row 2 the skin loaded from file.
  TbsSkinData* skins[3] = {nullptr, Skin.get(), skin9.get()};
  for (int32_t row = 0; row < 3; ++row) {
    const int32_t y = 10 + row * 105;
    auto* bar = Bar<TbsSkinControlBar>(TRect{10, y, 300, y + 90});
    bar->SetSkinBevel(true);
    Child(bar, TRect{11, 2, 111, 24})->SetCaption("first band");
    Child(bar, TRect{130, 2, 250, 24})->SetCaption("second band");
    Child(bar, TRect{40, 28, 200, 50})->SetCaption("next row");
    bar->SetSkinData(skins[row]);
    auto* cb = Bar<TbsSkinCoolBar>(TRect{320, y, 630, y + 90});
    Child(cb, TRect{0, 0, 90, 24})->SetCaption("tools");
    Child(cb, TRect{0, 0, 80, 24})->SetCaption("view");
    cb->Bands()->Items(0)->SetText("Tools");
    cb->Bands()->Items(1)->SetText("View");
    // Band 1 joins band 0's row, and band 0 is given a width of 150.
    cb->Bands()->Items(1)->SetBreak(false);
    cb->Bands()->Items(0)->SetWidth(150);
    Child(cb, TRect{0, 0, 120, 30})->SetCaption("address");
    // The third child brings a third band, whose text is set only once that band exists.
    cb->Bands()->Items(2)->SetText("Address");
    cb->SetSkinData(skins[row]);
  }
  Pump();
  // The form is saved as an image under that name once every row has been pumped.
  SaveSheet(Form.get(), "skinbands-sheet");
}

}  // namespace
