/*
 * Tests how the VCL layer paints: WM_PAINT and WM_ERASEBKGND with a caller's DC, PaintTo copies,
 * opaque and overlapping graphic children, graphic invalidation, double buffering, drawing through
 * a control canvas outside painting, and controls freed in their own paint handler. TFilled fills
 * its client area with Color, counts its paints and records whether it saw csPaintCopy.
 * THandledPaint hands Paint to an OnPaint handler. The fixture's MakeForm gives a borderless
 * 200x100 form at (20, 20), and PixelOf reads a pixel back from a window. Results are checked by
 * reading pixels from a window or from a bitmap used as the target DC.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gui/syscolors.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/vcl_probes_testing.h"
#include "platform/vcl/vcl_testing.h"

namespace {

// Fills itself with its Color; remembers whether it painted a copy.
template <class Base>
class TFilled : public Base {
 public:
  explicit TFilled(TComponent* AOwner) : Base(AOwner) {}
  // Once set, SawPaintCopy stays true, so it records any copy paint since the control was built.
  bool SawPaintCopy = false;
  int32_t Paints = 0;
  // When set, Paint leaves the area as the erase left it, which lets a test see what the parent
  // painted underneath.
  bool PaintNothing = false;

 protected:
  void Paint() override {
    ++Paints;
    // This check comes before the PaintNothing return, so a copy paint is recorded even when
    // nothing is filled.
    if (this->ControlState().Contains(TControlStateItem::csPaintCopy)) SawPaintCopy = true;
    if (PaintNothing) return;
    this->Canvas()->Brush()->SetColor(this->Color());
    this->Canvas()->FillRect(this->ClientRect());
  }
};
using TFilledBox = TFilled<TCustomControl>;
using TFilledShape = TFilled<TGraphicControl>;

// Paints through a caller's handler, as the controls built on these bases do.
template <class Base>
class THandledPaint : public Base {
 public:
  explicit THandledPaint(TComponent* AOwner) : Base(AOwner) {}
  TNotifyEvent OnPaint;

 protected:
  void Paint() override { this->FireEvent(OnPaint, this); }
};

class VclPaint : public TVclTest {
 public:
  // When WindowPixels yields no bitmap, PixelOf returns TColor(-1), which equals none of the
  // colors the tests compare with.
  TColor PixelOf(HWND hwnd, int32_t X, int32_t Y) {
    std::unique_ptr<TBitmap> bmp = WindowPixels(hwnd, false);
    return bmp ? bmp->Canvas()->Pixels(X, Y) : TColor(-1);
  }
  std::unique_ptr<TForm> MakeForm() {
    auto f = std::make_unique<TForm>(nullptr);
    f->SetBorderStyle(TBorderStyle::bsNone);
    f->SetBounds(20, 20, 200, 100);
    return f;
  }
};

TEST_F(VclPaint, WmPaintWithADcPaintsThereWithoutTouchingTheUpdateRegion) {
  auto form = MakeForm();
  auto* box = new TFilledBox(form.get());
  box->SetParent(form.get());
  box->SetBounds(0, 0, 30, 20);
  box->SetColor(clRed);
  form->Show();
  Pump();
  TBitmap target;
  target.SetPixelFormat(TPixelFormat::pf32bit);
  target.SetSize(30, 20);
  target.Canvas()->Brush()->SetColor(clWhite);
  target.Canvas()->FillRect(TRect{0, 0, 30, 20});
  HDC dc = target.Canvas()->Handle();
  // Invalidating first makes the update region non-empty. After WM_PAINT with a DC, the test can
  // see that the region is still there, because painting into the given DC leaves it alone.
  InvalidateRect(box->Handle(), nullptr, false);
  box->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  EXPECT_EQ(target.Canvas()->Pixels(15, 10), clRed);
  EXPECT_TRUE(GetUpdateRect(box->Handle(), nullptr, false)) << "no BeginPaint for a given DC";
  // WM_ERASEBKGND with a DC fills it with the brush and answers 1.
  box->Brush()->SetColor(clLime);
  // The box's brush, now lime, fills the given DC. The reply of 1 reports the background as
  // erased.
  EXPECT_EQ(box->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
  EXPECT_EQ(target.Canvas()->Pixels(15, 10), clLime);
}

TEST_F(VclPaint, PaintToPaintsTheTreeAsACopy) {
  auto form = MakeForm();
  form->SetColor(clYellow);
  auto* box = new TFilledBox(form.get());
  box->SetParent(form.get());
  box->SetBounds(10, 10, 40, 40);
  box->SetColor(clNavy);
  auto* shape = new TFilledShape(form.get());
  shape->SetParent(box);
  shape->SetBounds(5, 5, 10, 10);
  shape->SetColor(clRed);
  form->Show();
  Pump();
  TBitmap target;
  target.SetPixelFormat(TPixelFormat::pf32bit);
  target.SetSize(200, 100);
  // Box client (5, 5) is form (15, 15), so the red shape covers form (15, 15) to (25, 25). Pixel
  // (17, 17) is red, (12, 12) is navy box, and (100, 80) lies outside both and shows the yellow
  // form.
  form->PaintTo(target.Canvas()->Handle(), 0, 0);
  EXPECT_EQ(target.Canvas()->Pixels(100, 80), clYellow);
  EXPECT_EQ(target.Canvas()->Pixels(12, 12), clNavy);
  EXPECT_EQ(target.Canvas()->Pixels(17, 17), clRed);
  EXPECT_TRUE(shape->SawPaintCopy);
  // csPaintCopy is set only while copying and is cleared once PaintTo returns.
  EXPECT_FALSE(shape->ControlState().Contains(TControlStateItem::csPaintCopy));
}

TEST_F(VclPaint, OpaqueGraphicChildrenAreLeftOutOfTheParentsPainting) {
  auto form = MakeForm();
  // The form paints blue over its whole client area, except where an opaque graphic child is left
  // out of that painting.
  form->OnPaint = [&](TObject*) {
    form->Canvas()->Brush()->SetColor(clBlue);
    form->Canvas()->FillRect(form->ClientRect());
  };
  auto* opaque = new TFilledShape(form.get());
  opaque->SetParent(form.get());
  opaque->SetBounds(10, 10, 20, 20);
  opaque->PaintNothing = true;
  TControlStyle style = opaque->ControlStyle();
  style.Include(TControlStyleItem::csOpaque);
  opaque->SetControlStyle(style);
  auto* plain = new TFilledShape(form.get());
  plain->SetParent(form.get());
  plain->SetBounds(50, 10, 20, 20);
  plain->PaintNothing = true;
  // Two overlapping ones paint in z-order.
  auto* lower = new TFilledShape(form.get());
  lower->SetParent(form.get());
  lower->SetBounds(100, 10, 30, 30);
  lower->SetColor(clRed);
  auto* upper = new TFilledShape(form.get());
  upper->SetParent(form.get());
  upper->SetBounds(110, 20, 30, 30);
  upper->SetColor(clLime);
  form->Show();
  Pump();
  HWND h = form->Handle();
  EXPECT_EQ(PixelOf(h, 150, 80), clBlue);
  // The opaque child paints nothing, so the pixel under it keeps the clBtnFace background of the
  // erase. The plain child at (55, 15) shows the form's blue.
  EXPECT_EQ(PixelOf(h, 15, 15), TColor(ColorToRGB(clBtnFace))) << "only erased under the opaque child";
  EXPECT_EQ(PixelOf(h, 55, 15), clBlue);
  // The two shapes overlap at (110..130, 20..40). The later one, upper, paints on top, so (115,
  // 25) is lime, while (105, 15) is only under lower.
  EXPECT_EQ(PixelOf(h, 115, 25), clLime);
  EXPECT_EQ(PixelOf(h, 105, 15), clRed);
  // After BringToFront, lower paints last, and the shared pixel turns red.
  lower->BringToFront();
  lower->Repaint();
  Pump();
  EXPECT_EQ(PixelOf(h, 115, 25), clRed);
}

TEST_F(VclPaint, InvalidatingAGraphicControlErasesUnlessItIsOpaque) {
  TEventLog log;
  auto form = std::make_unique<TProbeOf<TForm>>(nullptr, &log, "form", std::set<uint32_t>{WM_ERASEBKGND});
  form->SetBorderStyle(TBorderStyle::bsNone);
  form->SetBounds(20, 20, 200, 100);
  auto* shape = new TFilledShape(form.get());
  shape->SetParent(form.get());
  shape->SetBounds(10, 20, 30, 40);
  form->Show();
  Pump();
  // The style is never reset, so the plain pass runs first and the opaque pass second.
  for (bool opaque : {false, true}) {
    TControlStyle style = shape->ControlStyle();
    if (opaque) style.Include(TControlStyleItem::csOpaque);
    shape->SetControlStyle(style);
    log.Clear();
    const int32_t paints = shape->Paints;
    shape->Invalidate();
    TRect r;
    ASSERT_TRUE(GetUpdateRect(form->Handle(), &r, false));
    // A graphic control has no window, so Invalidate marks its bounds in the parent: left 10, top
    // 20, 30 wide and 40 high.
    EXPECT_EQ(r, Bounds(10, 20, 30, 40));
    form->Update();
    // The form logs WM_ERASEBKGND, which shows one erase for the plain shape and none for the
    // opaque one. The shape paints exactly once either way.
    EXPECT_EQ(log.Lines.size(), opaque ? 0u : 1u) << (opaque ? "opaque" : "plain");
    EXPECT_EQ(shape->Paints, paints + 1);
  }
}

TEST_F(VclPaint, DoubleBufferedControlsEraseOnlyInMemory) {
  auto form = MakeForm();
  auto* box = new TFilledBox(form.get());
  box->SetParent(form.get());
  box->SetBounds(0, 0, 40, 30);
  box->SetColor(clTeal);
  box->SetDoubleBuffered(true);
  form->Show();
  Pump();
  EXPECT_EQ(PixelOf(box->Handle(), 20, 15), clTeal);
  TBitmap target;
  target.SetPixelFormat(TPixelFormat::pf32bit);
  target.SetSize(40, 30);
  target.Canvas()->Brush()->SetColor(clWhite);
  target.Canvas()->FillRect(TRect{0, 0, 40, 30});
  HDC dc = target.Canvas()->Handle();
  // With lParam 0, the erase is answered as done but leaves the white bitmap untouched.
  EXPECT_EQ(box->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
  EXPECT_EQ(target.Canvas()->Pixels(5, 5), clWhite) << "a screen erase is skipped";
  // Passing the DC as lParam as well marks the erase as part of painting to memory, so the brush
  // fills it.
  box->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc));
  EXPECT_EQ(target.Canvas()->Pixels(5, 5), TColor(ColorToRGB(clTeal))) << "painting to memory erases";
}

TEST_F(VclPaint, ControlCanvasDrawsOutsidePaintingAtTheControlsPlace) {
  auto form = MakeForm();
  form->SetColor(clWhite);
  auto* shape = new TFilledShape(form.get());
  shape->SetParent(form.get());
  shape->SetBounds(30, 30, 20, 20);
  shape->PaintNothing = true;
  form->Show();
  Pump();
  shape->Canvas()->Brush()->SetColor(clFuchsia);
  // The shape is 20x20 at (30, 30). Form pixel (35, 35) falls inside it, while (25, 35) and (55,
  // 35) lie to either side.
  shape->Canvas()->FillRect(TRect{-100, -100, 200, 200});  // clipped to the control
  FreeDeviceContexts();
  EXPECT_EQ(PixelOf(form->Handle(), 35, 35), clFuchsia);
  EXPECT_EQ(PixelOf(form->Handle(), 25, 35), clWhite);
  EXPECT_EQ(PixelOf(form->Handle(), 55, 35), clWhite);
}

// A control freed by its own paint handler ends the paint there: nothing of
// it is touched after (ASan), and the form and its other children paint on.
TEST_F(VclPaint, AControlFreedByItsOwnPaintHandlerEndsThePaintThere) {
  // Covers a windowed control, one with a graphic child, a double-buffered one, a graphic control,
  // and a windowed control freed during PaintTo.
  enum class TKind { Window, WindowWithChild, DoubleBuffered, Graphic, Copy };
  const struct {
    const char* What;
    TKind Kind;
  } cases[] = {{"a windowed control", TKind::Window},
               {"one with a graphic child", TKind::WindowWithChild},
               {"a double-buffered one", TKind::DoubleBuffered},
               {"a graphic control", TKind::Graphic},
               {"a windowed control painted as a copy", TKind::Copy}};
  for (const auto& c : cases) {
    auto form = MakeForm();
    form->SetColor(clYellow);
    TControl* victim = nullptr;
    // Points at the victim's event whatever its kind, so arm can set it later.
    TNotifyEvent* onPaint = nullptr;
    if (c.Kind == TKind::Graphic) {
      auto* g = new THandledPaint<TGraphicControl>(form.get());
      onPaint = &g->OnPaint;
      victim = g;
    } else {
      auto* w = new THandledPaint<TCustomControl>(form.get());
      w->SetDoubleBuffered(c.Kind == TKind::DoubleBuffered);
      onPaint = &w->OnPaint;
      victim = w;
    }
    victim->SetParent(form.get());
    victim->SetBounds(10, 10, 40, 40);
    if (c.Kind == TKind::WindowWithChild) {
      auto* child = new TFilledShape(form.get());
      child->SetParent(static_cast<TWinControl*>(victim));
      child->SetBounds(5, 5, 10, 10);
    }
    auto* after = new TFilledBox(form.get());  // painted after the victim
    after->SetParent(form.get());
    after->SetBounds(150, 10, 20, 20);
    after->SetColor(clRed);
    // The reference is expected to turn false once the victim is deleted. That is how the test
    // sees the free without touching the freed object.
    const TComponentRef<TControl> ref(victim);
    int32_t frees = 0;
    auto arm = [&] {
      *onPaint = [&](TObject*) {
        ++frees;
        // Deletes the control whose paint is running. The painting code must stop using that
        // control once the handler returns.
        delete ref.Get();
      };
    };
    // In the copy case, arming waits until after the screen paint, so the victim is freed only
    // inside PaintTo.
    if (c.Kind != TKind::Copy) arm();
    form->Show();
    Pump();
    if (c.Kind == TKind::Copy) {
      arm();
      TBitmap target;
      target.SetPixelFormat(TPixelFormat::pf32bit);
      target.SetSize(200, 100);
      form->PaintTo(target.Canvas()->Handle(), 0, 0);
      // The box called after sits at form (150, 10) and is 20 wide, so (160, 20) lies inside it.
      // Red there shows the copy went on past the freed child.
      EXPECT_EQ(target.Canvas()->Pixels(160, 20), clRed) << c.What << ": the next child is copied";
    }
    EXPECT_FALSE(ref) << c.What;
    EXPECT_EQ(frees, 1) << c.What;
    // A full repaint after the free must still paint the yellow form where the victim was, and the
    // red box beside it.
    form->Invalidate();
    Pump();
    EXPECT_EQ(PixelOf(form->Handle(), 20, 20), clYellow) << c.What;
    EXPECT_EQ(PixelOf(after->Handle(), 5, 5), clRed) << c.What;
  }
}

}  // namespace
