/*
 * Implements the skinned tab control by handing most work to its TbsSkinTabs member, which holds
 * the skin data, fonts, tab sizes and the scroller. Overrides run the base handling first, most of
 * them wrapped in Survives, and touch FTabs only when that call reports the control still exists,
 * since a handler run by the base may free it. PaintWindow fills the frame from the skin or the
 * default look, then draws the tab row. WMEraseBkgnd fills the background only outside a paint,
 * with FInPaint telling the two cases apart.
 */
#include "skin/controls/skintabcontrol.h"

#include <utility>

#include "platform/gui/dcscope.h"
#include "platform/gui/gdi.h"
#include "platform/gui/syscolors.h"
#include "platform/gui/windows.h"
#include "platform/rtl/scopeguard.h"
#include "platform/vcl/messages.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/updown.h"
#include "skin/engine/data/skinmessages.h"

// The scroller size is set to 36 x 18, and the control's font starts as a copy of the helper's
// default font.
TbsSkinTabControl::TbsSkinTabControl(TComponent* AOwner) : TTabControl(AOwner), FTabs(this, this) {
  FTabs.ScrollerSize = TSize{36, 18};
  Font()->Assign(FTabs.DefaultFont.get());
}

TbsSkinTabControl::~TbsSkinTabControl() { FTabs.FreeScroller(); }

void TbsSkinTabControl::SetSkinData(TbsSkinData* Value) { FTabs.SetSkinData(Value, this); }

void TbsSkinTabControl::CreateWnd() {
  TTabControl::CreateWnd();
  FTabs.WindowCreated();
}

void TbsSkinTabControl::Notification(TComponent* AComponent, TOperation Operation) {
  TTabControl::Notification(AComponent, Operation);
  FTabs.Notification(AComponent, Operation);
}

void TbsSkinTabControl::ApplyTabSize(int32_t H) { FTabs.ApplyTabSize(H); }

void TbsSkinTabControl::ChangeSkinData() {
  FTabs.GetSkinData();
  FTabs.ApplyFont();
  ApplyTabSize(FTabs.TabSizeHeight());
  Repaint();
  // A scroller is rebuilt only if one already exists, so a skin change does not create one where
  // none was needed.
  if (FTabs.Scroller() == nullptr) return;
  FTabs.FreeScroller();
  UpdateScroller();
}

void TbsSkinTabControl::SetTabsBGTransparent(bool Value) { FTabs.SetTabsBGTransparent(Value); }

void TbsSkinTabControl::SetDefaultItemHeight(int32_t Value) { FTabs.SetDefaultItemHeight(Value); }

void TbsSkinTabControl::Loaded() {
  TTabControl::Loaded();
  FTabs.Loaded();
}

void TbsSkinTabControl::Change() {
  FTabs.PlaceScroller();
  // The scroller is placed before the base Change fires its event, and Invalidate runs only if the
  // control survived it.
  if (Survives([this] { TTabControl::Change(); })) Invalidate();
}

void TbsSkinTabControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Hot-tab tracking follows only left-button presses, and only when the control still exists.
  if (Survives([&] { TTabControl::MouseDown(Button, Shift, X, Y); }) && Button == TMouseButton::mbLeft)
    FTabs.TrackHotTab(X, Y);
}

void TbsSkinTabControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (Survives([&] { TTabControl::MouseMove(Shift, X, Y); })) FTabs.TrackHotTab(X, Y);
}

// The handling may fire OnChange or another event whose handler frees the control.
void TbsSkinTabControl::WndProc(TMessage& Message) {
  if (Survives([&] { TTabControl::WndProc(Message); }))
    FTabs.AfterWndProc(Message, FTabs.BGPicture() == nullptr, false);
}

void TbsSkinTabControl::WMSize(TMessage& Message) {
  if (!Survives([&] { TTabControl::Dispatch(Message); })) return;
  FTabs.GetSkinData();
  // Only a description with StretchEffect makes each windowed child receive WM_SKIN_PARENTCHANGED
  // after a resize.
  if (!FTabs.Described() || !FTabs.Description().StretchEffect) return;
  for (int32_t i = 0; i < ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(Controls(i))) SendMessage(w->Handle(), WM_SKIN_PARENTCHANGED, 0, 0);
}

// A tab's draw handler may free the control in the paint.
void TbsSkinTabControl::WMPaint(TMessage& Message) {
  // The flag is restored only if the control survived the paint. Erase requests that arrive during
  // the dispatch see FInPaint set and skip their fill.
  const bool was = std::exchange(FInPaint, true);
  if (Survives([&] { TTabControl::Dispatch(Message); })) FInPaint = was;
}

// Its own paint draws the background itself.
void TbsSkinTabControl::WMEraseBkgnd(TMessage& Message) {
  if (!FInPaint) DrawClientBackground(reinterpret_cast<HDC>(Message.WParam));
  // A result of 1 reports the background as erased, also when the fill was skipped during a paint.
  Message.Result = 1;
}

void TbsSkinTabControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: WMPaint(Message); break;
    case WM_ERASEBKGND: WMEraseBkgnd(Message); break;
    case WM_SIZE: WMSize(Message); break;
    case WM_HSCROLL:
      if (Survives([&] { TTabControl::Dispatch(Message); })) Invalidate();
      break;
    case CM_MOUSELEAVE:
      if (Survives([&] { TTabControl::Dispatch(Message); }))
        FTabs.MouseLeave(reinterpret_cast<TControl*>(Message.LParam));
      break;
    case WM_SKIN_PARENTCHANGED:
      // Only a transparent tab background depends on the parent, so only then is a repaint needed.
      if (FTabs.TabsBGTransparent) Invalidate();
      break;
    default: TTabControl::Dispatch(Message); break;
  }
}

void TbsSkinTabControl::DrawClientBackground(HDC DC) {
  if (Width() <= 0 || Height() <= 0) return;
  FTabs.GetSkinData();
  TCanvas c;
  c.SetHandle(DC);
  const TRect all{0, 0, Width(), Height()};
  if (FTabs.Described()) {
    FTabs.FillBackground(&c, all);
  } else {
    c.Brush()->SetColor(clBtnFace);
    c.FillRect(all);
  }
  // Detaches the borrowed DC before the temporary canvas goes out of scope.
  c.SetHandle(nullptr);
}

void TbsSkinTabControl::PaintSkinFrame(TCanvas* C) {
  const TRect all{0, 0, Width(), Height()};
  if (FTabs.BGPicture() != nullptr) {
    FTabs.FillBackground(C, all);
    return;
  }
  const TRect D = DisplayRect();
  {
    // Clips to the display rect so the client fill does not cover the tab row. The scope restores
    // the DC state before the page frame is drawn.
    auto state = SavedDCScope(C->Handle());
    IntersectClipRect(C->Handle(), D.Left, D.Top, D.Right, D.Bottom);
    FTabs.FillClientPart(C, all);
  }
  FTabs.PaintPageFrame(C, FTabs.FrameRect());
}

void TbsSkinTabControl::PaintWindow(HDC DC) {
  if (Width() <= 0 || Height() <= 0) return;
  FTabs.GetSkinData();
  // Binds Canvas() to the paint DC for this call.
  TDCCanvasScope canvas(Canvas(), DC);
  if (FTabs.Described())
    PaintSkinFrame(Canvas());
  else
    FTabs.PaintDefaultFrame(Canvas());
  if (!FTabs.PaintTabRow(Canvas(), FTabs.FrameRect(FTabs.BGPicture() == nullptr))) canvas.Forget();
}
