// The vector view on a form of the SDL2 backend under a private X server,
// driven by real pointer and key events through XTest: a box drawn by a drag,
// resized by its grip, a text object edited in place and a memo that grows.
// Screenshots are kept in the output folder and must pass pngcheck. Every wait
// is bounded only by the ceiling a hang reaches.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/views/vector/ievect.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/scopeguard.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/xvfb/xvfb_forms_testing.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);
using VI = TIEVectInteractItem;

class IEVectXvfb : public TXvfbFormsTest<> {
 protected:
  void SetUp() override {
    TXvfbFormsTest::SetUp();
    if (!Ready()) return;
    Form = std::make_unique<TForm>(nullptr);
    Form->SetCaption("Vector view");
    Form->SetBounds(100, 100, 340, 260);
    View = new TImgVect(Form.get());
    View->SetParent(Form.get());
    View->SetBorderStyle(TBorderStyle::bsNone);
    View->SetScrollBars(TScrollStyle::ssNone);
    View->SetBounds(10, 10, 300, 220);
    TIEBitmap* b = View->GetIEBitmap();
    b->Allocate(150, 110, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < 110; ++y)
      for (int32_t x = 0; x < 150; ++x) *b->PixelRGB(x, y) = TRGB{uint8_t(160 + y / 2), uint8_t(200), uint8_t(230)};
    View->Update();
    View->OnMouseDown = [this](TObject*, TMouseButton, TShiftState Shift, int32_t, int32_t) {
      DoublePress = Shift.Contains(TShiftStateItem::ssDouble);
    };
    Form->Show();
    SettleLoop();
  }
  void TearDown() override {
    Form.reset();
    TXvfbFormsTest::TearDown();
  }
  // Turns of the application's own loop until Done holds (or a hang's
  // ceiling passes): a message, or the idle step and a wait. The idle step
  // releases the window canvases, which is what puts on the screen the
  // rubber shapes drawn outside painting.
  bool RunUntil(const std::function<bool()>& Done) {
    const uint64_t deadline = GetTickCount64() + HangCeilingMs();
    const uintptr_t wake = SetTimer(nullptr, 0, 20, nullptr);  // ends the idle step's wait
    auto stop = ScopeExit([&] { KillTimer(nullptr, wake); });
    while (!Done()) {
      if (GetTickCount64() >= deadline) return false;
      App->HandleMessage();
    }
    return true;
  }
  // Everything handled, an idle step run after it, and presented.
  void SettleLoop() {
    bool idled = false;
    App->OnIdle = [&](TObject*, bool&) { idled = true; };
    RunUntil([&] { return std::exchange(idled, false) && !HasWorkToShow(); });
    App->OnIdle = nullptr;
    gWorld->Backend->PumpEvents();
  }
  // A client point of the view on the screen.
  TPoint At(int32_t X, int32_t Y) { return View->ClientToScreen(TPoint{X, Y}); }
  // The pointer moved to a client point, waiting until the view saw it.
  bool MoveTo(int32_t X, int32_t Y) {
    const TPoint p = At(X, Y);
    gWorld->Input.MoveTo(p.X, p.Y);
    return RunUntil([&] { return View->LastMousePoint.X == X && View->LastMousePoint.Y == Y; });
  }
  // Press, moves on the way, Mid (with everything shown) before the release;
  // each step waits for the view. A failed drag lets go of the button, so
  // that it does not hold the next test's clicks.
  bool Drag(TPoint From, TPoint To, const std::function<bool()>& Mid = nullptr) {
    if (!MoveTo(From.X, From.Y)) return ADD_FAILURE() << "move", false;
    gWorld->Input.Button(1, true);
    auto letGo = ScopeExit([] { gWorld->Input.Button(1, false); });
    if (!RunUntil([&] { return View->MouseCapture(); })) return ADD_FAILURE() << "press", false;
    // The view ignores the moves of a drag that starts with a double click.
    if (DoublePress) return ADD_FAILURE() << "the press made a double click with the one before", false;
    for (int32_t i = 1; i <= 4; ++i)
      if (!MoveTo(From.X + (To.X - From.X) * i / 4, From.Y + (To.Y - From.Y) * i / 4)) return false;
    if (Mid) {
      SettleLoop();
      if (!Mid()) return false;
    }
    letGo.Dismiss();
    gWorld->Input.Button(1, false);
    if (!RunUntil([&] { return !View->MouseCapture(); })) return ADD_FAILURE() << "release", false;
    return true;
  }
  // The colour on the screen at a client point of the view, 0x00RRGGBB.
  uint32_t ScreenPixel(int32_t X, int32_t Y) {
    const TPoint p = At(X, Y);
    std::vector<uint32_t> pixel;
    return gWorld->Input.Grab(p.X, p.Y, 1, 1, pixel) ? pixel[0] & 0xFFFFFF : 0xFFFFFFFF;
  }
  // The window as it is equals the window repainted from scratch.
  bool SameAsRepainted() {
    const std::unique_ptr<TBitmap> now = WindowPixels(View->Handle(), false);
    View->Invalidate();
    SettleLoop();
    const std::unique_ptr<TBitmap> fresh = WindowPixels(View->Handle(), false);
    for (int32_t y = 0; y < now->Height(); ++y)
      for (int32_t x = 0; x < now->Width(); ++x)
        if (now->Canvas()->Pixels(x, y) != fresh->Canvas()->Pixels(x, y)) return false;
    return true;
  }
  static TRect Box(const TIEVectObject& O) { return TRect{O.X1, O.Y1, O.X2, O.Y2}; }

  std::unique_ptr<TForm> Form;
  TImgVect* View = nullptr;
  bool DoublePress = false;
};

// At 200 % the image fills the view: a client point is twice its bitmap point.
TEST_F(IEVectXvfb, BoxDrawnByADragThenResizedByItsGrip) {
  View->SetZoom(200);
  View->SetViewOrigin(0, 0);
  SettleLoop();
  View->VectInteract = TIEVectInteract{VI::viNewBox};
  // Right to left and bottom to top: the corners come out ordered.
  // Mid-drag the rubber rectangle is on the screen: its top edge inverts the
  // image (rows 30 and 31 show the same bitmap row).
  uint32_t edge = 0, below = 0;
  ASSERT_TRUE(Drag({120, 100}, {40, 30}, [&] {
    edge = ScreenPixel(80, 30), below = ScreenPixel(80, 31);
    return SaveScreenShot("vector_rubber.png");
  }));
  EXPECT_EQ(edge, ~below & 0xFFFFFF) << std::hex << edge << " over " << below;
  ExpectPngcheckPasses(gWorld->OutDir + "/vector_rubber.png");
  SettleLoop();
  ASSERT_EQ(View->ObjectCount(), 1);
  const TIEVectObject& o = *View->ObjectOf(0);
  EXPECT_EQ(o.Kind, vokBox);
  EXPECT_EQ(Box(o), (TRect{20, 15, 60, 50}));
  EXPECT_EQ(View->CreationKind(), vokNone);
  EXPECT_TRUE(SameAsRepainted()) << "rubber pixels left behind";

  // Grip 2 is the lower right corner. The press lands off the corner by
  // more than a double click allows (but on the grip): at the corner itself
  // it would pair with the press that began the box.
  View->VectInteract = TIEVectInteract{VI::viEditObjects};
  ASSERT_TRUE(Drag({123, 103}, {163, 133}));
  SettleLoop();
  EXPECT_EQ(Box(o), (TRect{20, 15, 80, 65}));
  EXPECT_EQ(View->Selection(), std::vector<hobj>{0});
  ASSERT_TRUE(SaveScreenShot("vector_resized.png"));
  ExpectPngcheckPasses(gWorld->OutDir + "/vector_resized.png");
}

TEST_F(IEVectXvfb, TextEditedInPlaceAndMemoGrows) {
  View->SetZoom(200);
  View->SetViewOrigin(0, 0);
  View->VectInteract = TIEVectInteract{VI::viEditObjects};
  TIEVectObject t = View->NextObject();
  t.Kind = vokText;
  t.X1 = 10, t.Y1 = 10, t.X2 = 70, t.Y2 = 22;
  t.Text = String("abc");
  t.Font->Height = -9;
  const hobj ht = View->AppendObject(t);
  TIEVectObject m = View->NextObject();
  m.Kind = vokMemo;
  m.X1 = 10, m.Y1 = 40, m.X2 = 90, m.Y2 = 60;
  m.Text = String("");
  m.Font->Height = -9;
  const hobj hm = View->AppendObject(m);
  View->Update();
  SettleLoop();

  // A double click inside the text's box opens the single-line editor.
  const TPoint c = At(View->BitmapToScreenX(40), View->BitmapToScreenY(16));
  gWorld->Input.MoveTo(c.X, c.Y);
  ClickAt(c);
  ClickAt(c);
  ASSERT_TRUE(RunUntil([&] { return View->IsEditingText() && View->SingleLineEditor()->Focused(); }));
  EXPECT_EQ(View->TextEdit, ht);
  ASSERT_TRUE(Press("End") && TypeKeys("de"));
  ASSERT_TRUE(RunUntil([&] { return View->SingleLineEditor()->Text() == "abcde"; }))
      << View->SingleLineEditor()->Text();
  SettleLoop();
  ASSERT_TRUE(SaveScreenShot("vector_text_editing.png"));
  ExpectPngcheckPasses(gWorld->OutDir + "/vector_text_editing.png");
  ASSERT_TRUE(Press("Return"));
  ASSERT_TRUE(RunUntil([&] { return !View->IsEditingText(); }));
  EXPECT_EQ(*View->ObjectOf(ht)->Text, "abcde");

  // The memo: selected alone, F2, typed past its bottom.
  View->ClearSelection();
  View->AddToSelection(hm);
  View->SetFocus();
  ASSERT_TRUE(RunUntil([&] { return View->Focused(); }));
  ASSERT_TRUE(Press("F2"));
  ASSERT_TRUE(RunUntil([&] { return View->IsEditingText() && View->MemoEditor()->Focused(); }));
  for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(TypeKeys("line") && Press("Return"));
  ASSERT_TRUE(RunUntil([&] { return View->ObjectOf(hm)->Y2 > 60; })) << View->ObjectOf(hm)->Y2;
  EXPECT_TRUE(View->IsEditingText()) << "Enter is a line break in a memo";
  SettleLoop();
  ASSERT_TRUE(SaveScreenShot("vector_memo_grown.png"));
  ExpectPngcheckPasses(gWorld->OutDir + "/vector_memo_grown.png");
  ASSERT_TRUE(Press("Escape"));
  ASSERT_TRUE(RunUntil([&] { return !View->IsEditingText(); }));
  ASSERT_TRUE(View->ObjectOf(hm)->Text.has_value());
  EXPECT_EQ(View->ObjectOf(hm)->Text->substr(0, 5), "line\n");
}

}  // namespace
