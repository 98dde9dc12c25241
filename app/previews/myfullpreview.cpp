/*
 * Shows a borderless, monitor-sized window that compares a source picture with its result in two
 * panes side by side. The constructor builds the controls, binds their events and sizes the form
 * to the main form's monitor. The opener fills the public fields before showing. FormActivate
 * turns those fields into captions and places both panes, then sets FActive so that PaneChanged
 * copies the zoom and origin of whichever pane changed into the other one. Holding "<" lays a
 * third pane holding the result over the left pane. FormCloseQuery reads the centre and zoom back
 * and places the opener's two views with them.
 */
#include "app/previews/myfullpreview.h"

#include <algorithm>
#include <cmath>

#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "imaging/views/dialogs/iopreviews.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scopeguard.h"
#include "platform/vcl/timers.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinspeedbutton.h"

namespace {

// kTopH is the height of the top bar; kPaneLabelH is the strip above the panes where the pane
// labels sit, so the panes start at that y.
constexpr int32_t kTopH = 37, kPaneLabelH = 18;

// Creates a control that its Owner frees, puts it on Parent and gives it its first bounds.
template <class T>
T* Make(TWinControl* Parent, TComponent* Owner, int32_t X, int32_t Y, int32_t W, int32_t H) {
  auto* c = new T(Owner);
  c->SetParent(Parent);
  c->SetBounds(X, Y, W, H);
  return c;
}

// The 100 x 100 bounds are replaced by FormResize. The panes have no scroll bars; mouse scrolling
// is switched on later by MouseInteractTimer.
TImgView* MakePane(TWinControl* Parent, TComponent* Owner) {
  auto* v = Make<TImgView>(Parent, Owner, 0, 0, 100, 100);
  v->SetBackground(TColor(RGB(200, 200, 200)));
  v->SetScrollBars(TScrollStyle::ssNone);
  return v;
}

}  // namespace

TMyFullPreview::TMyFullPreview(TComponent* AOwner) : TForm(AOwner) {
  SetName("MyFullPreview");
  SetBorderStyle(TBorderStyle::bsNone);
  SetKeyPreview(true);
  BuildControls();
  BindEvents();
  // The window covers the monitor that shows the main form, or monitor 0 without one. The index is
  // clamped, so MonitorNum 3 with two monitors gives 1. With no monitors the form keeps its
  // default bounds.
  if (Screen != nullptr && Screen->MonitorCount() > 0) {
    TCustomForm* main = Application != nullptr ? Application->MainForm() : nullptr;
    const int32_t n = std::clamp(main != nullptr ? main->Monitor()->MonitorNum() : 0, 0, Screen->MonitorCount() - 1);
    const TRect r = Screen->Monitors(n)->BoundsRect();
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
  }
}

void TMyFullPreview::BuildControls() {
  // The labels and the close button below start at x = 0; FormResize moves them into place.
  Panel1 = Make<TbsSkinPanel>(this, this, 0, 0, ClientWidth(), kTopH);
  Panel1->SetAlign(TAlign::alTop);
  Label3 = Make<TbsSkinStdLabel>(Panel1, this, 0, 4, 90, 14);
  Label3->SetCaption("Source size:");
  oldFileSizeText = Make<TbsSkinStdLabel>(Panel1, this, 0, 19, 90, 14);
  Label24 = Make<TbsSkinStdLabel>(Panel1, this, 0, 4, 90, 14);
  Label24->SetCaption("New size:");
  NewFileSizeText = Make<TbsSkinStdLabel>(Panel1, this, 0, 19, 90, 14);
  BntClose = Make<TbsSkinButton>(Panel1, this, 0, 6, 70, 25);
  BntClose->SetCaption("Close");
  // The width is 5 * 30 + 4 = 154: five 28-wide buttons at a 30-pixel pitch from x = 2, so the
  // last one ends at 150.
  ControlPanel = Make<TbsSkinPanel>(Panel1, this, 0, 3, 5 * 30 + 4, 31);
  int32_t x = 2;
  // Each call moves x on by 30, so the order of the calls below is the buttons' left-to-right
  // order.
  auto button = [&](const String& Caption) {
    auto* b = Make<TbsSkinSpeedButton>(ControlPanel, this, x, 2, 28, 27);
    b->SetCaption(Caption);
    b->SetShowHint(true);
    x += 30;
    return b;
  };
  BntOriginalSize = button("1:1");
  BestFit = button("Fit");
  BntZoomIn = button("+");
  BntZoomOut = button("-");
  BntOverPreview = button("<");
  Panel3 = Make<TbsSkinPanel>(this, this, 0, kTopH, ClientWidth(), ClientHeight() - kTopH);
  Panel3->SetAlign(TAlign::alClient);
  LabelLeft = Make<TbsSkinStdLabel>(Panel3, this, 0, 1, 200, 14);
  LabelRight = Make<TbsSkinStdLabel>(Panel3, this, 0, 1, 200, 14);
  ZoomLabel = Make<TbsSkinStdLabel>(Panel3, this, 0, 1, 60, 14);
  ZoomLabel->SetCaption("100%");
  Img1 = MakePane(Panel3, this);
  Img2 = MakePane(Panel3, this);
  // Img3 is the overlay. It stays hidden until OverPreviewDown and has the same bounds as Img1.
  Img3 = MakePane(Panel3, this);
  Img3->SetVisible(false);
  // The timer stays off here; FormActivate arms it for 200 ms.
  MouseInteractTimer = new TTimer(this);
  MouseInteractTimer->SetEnabled(false);
  MouseInteractTimer->SetInterval(0);
  // The window's keys belong to the left pane: a focused button would take
  // Space and Return for itself.
  SetActiveControl(Img1);
}

void TMyFullPreview::BindEvents() {
  // FormActivate clears this handler, so the panes are placed on the first activation only.
  OnActivate = [this](TObject* S) { FormActivate(S); };
  OnResize = [this](TObject* S) { FormResize(S); };
  OnCloseQuery = [this](TObject* S, bool& C) { FormCloseQuery(S, C); };
  // KeyPreview is set in the constructor, so every key pressed anywhere in the form comes here
  // before the focused control sees it.
  OnKeyDown = [this](TObject* S, uint16_t& K, TShiftState Sh) { PaneKeyDown(S, K, Sh); };
  // This timer fires once, 200 ms after activation. It stops itself and then gives all three panes
  // scrolling by mouse.
  MouseInteractTimer->SetOnTimer([this](TObject*) {
    MouseInteractTimer->SetEnabled(false);
    for (TImgView* v : {Img1, Img2, Img3}) v->SetMouseInteract(TIEMouseInteract{TIEMouseInteractItems::miScroll});
  });
  BntClose->OnClick = [this](TObject*) { Close(); };
  // The wrapped action runs only for the left button, and it runs inside Guarded.
  auto left = [](std::function<void()> Action) {
    return [Action](TObject*, TMouseButton B, TShiftState, int32_t, int32_t) {
      if (B == TMouseButton::mbLeft) Guarded(Action);
    };
  };
  // The zoom buttons act on Img1 alone; Img2 follows through PaneChanged.
  BntZoomIn->OnMouseDown = left([this] { ZoomPane(Img1, true); });
  BntZoomOut->OnMouseDown = left([this] { ZoomPane(Img1, false); });
  BestFit->OnClick = [this](TObject*) { Guarded([this] { BestFitClick(); }); };
  BntOriginalSize->OnClick = [this](TObject*) { Guarded([this] { ActualSize(); }); };
  // The overlay is shown only while the button is held down: the press shows it and the release
  // hides it.
  BntOverPreview->OnMouseDown = left([this] { OverPreviewDown(); });
  BntOverPreview->OnMouseUp = left([this] { OverPreviewUp(); });
  // The ids 1 and 2 let PaneChanged ignore the echo that comes back from the pane it has just
  // changed.
  Img1->OnViewChange = [this](TObject*, int32_t) { PaneChanged(Img1, Img2, 1); };
  Img2->OnViewChange = [this](TObject*, int32_t) { PaneChanged(Img2, Img1, 2); };
  // Only the two main panes get the wheel, close and focus handlers; Img3 gets none of them.
  for (TImgView* pane : {Img1, Img2}) {
    auto wheel = [this, pane](bool In) {
      return [this, pane, In](TObject*, TShiftState, TPoint, bool& Handled) {
        Guarded([&] { ZoomPane(pane, In); });
        // Marks the wheel event as used up, so the pane's own wheel handling does not also run.
        Handled = true;
      };
    };
    pane->OnMouseWheelUp = wheel(true);
    pane->OnMouseWheelDown = wheel(false);
    pane->OnDblClick = [this](TObject*) { Close(); };
    pane->OnMouseDown = [this](TObject*, TMouseButton B, TShiftState, int32_t, int32_t) {
      if (B == TMouseButton::mbRight) Close();
    };
    // Moving over a pane turns the overlay button's hint back on, since OverPreviewDown turned it
    // off. It also focuses the pane so that keys reach it.
    pane->OnMouseMove = [this, pane](TObject*, TShiftState, int32_t, int32_t) {
      BntOverPreview->SetShowHint(true);
      if (pane->CanFocus()) pane->SetFocus();
    };
  }
}

String TMyFullPreview::SizeText(int64_t Size) {
  // Sizes from 10240 bytes up are shown in KB, rounded up. 10240 gives (10240 + 1023) / 1024 = 10,
  // so "10KB"; 1048577 gives 1025, so "1,025KB". Smaller positive sizes are shown in bytes; zero
  // or less gives "N/A".
  if (Size >= 10240) return FormatFloat("#,##0", double((Size + 1023) / 1024)) + "KB";
  if (Size > 0) return FormatFloat("#,##0", double(Size)) + " bytes";
  return "N/A";
}

double TMyFullPreview::PaneFitZoom(TImgView* View) {
  TIEBitmap* b = View->GetIEBitmap();
  const int32_t w = b->Width(), h = b->Height(), cw = View->ClientWidth(), ch = View->ClientHeight();
  // An empty bitmap, or one that fits in both directions, gives 100. Otherwise the smaller of the
  // two ratios times 100 is used, capped at 5000. For example, 2000 x 1500 in a 1000 x 600 client
  // gives min(0.4, 0.5) * 100 = 40.
  if (w == 0 || h == 0 || (cw >= w && ch >= h)) return 100;
  return std::min(std::min(double(ch) / h, double(cw) / w) * 100, 5000.0);
}

void TMyFullPreview::FormResize(TObject*) {
  const int32_t w = Panel1->ClientWidth();
  // The close button sits 6 pixels from the right edge and the button strip is centred. The
  // source-size labels end 20 pixels left of the strip, and the new-size labels start 20 pixels
  // right of it.
  BntClose->SetLeft(w - 6 - BntClose->Width());
  ControlPanel->SetLeft((w - ControlPanel->Width()) / 2);
  for (TbsSkinStdLabel* l : {Label3, oldFileSizeText}) l->SetLeft(ControlPanel->Left() - 20 - l->Width());
  for (TbsSkinStdLabel* l : {Label24, NewFileSizeText}) l->SetLeft(ControlPanel->Left() + ControlPanel->Width() + 20);
  const int32_t pw = Panel3->ClientWidth(), ph = Panel3->ClientHeight();
  // Each pane gets half of the width less 2 pixels, and the left pane starts at x = 1. With pw =
  // 1001, half is 499, so Img2 starts at 500.
  const int32_t half = (pw - 2) / 2;
  ZoomLabel->SetLeft((pw - ZoomLabel->Width()) / 2);
  Img1->SetBounds(1, kPaneLabelH, half, ph - kPaneLabelH);
  // Img3 gets Img1's exact bounds, so when shown it covers exactly the left pane.
  Img3->SetBounds(1, kPaneLabelH, half, ph - kPaneLabelH);
  Img2->SetBounds(1 + half, kPaneLabelH, half, ph - kPaneLabelH);
  LabelLeft->SetLeft(1 + (half - LabelLeft->Width()) / 2);
  LabelRight->SetLeft(1 + half + (half - LabelRight->Width()) / 2);
}

// Origin that puts bitmap point (X, Y) at the centre of a client area.
void TMyFullPreview::PlaceAt(TImgView* View, double Zoom, int32_t X, int32_t Y, int32_t ClientW, int32_t ClientH) {
  View->SetZoom(Zoom);
  // The bitmap point is scaled into view pixels, then half the client size is taken off. X = 500
  // at zoom 200 gives 1000; with ClientW 800 the origin is 600.
  View->SetViewOrigin(int32_t(Round(X * Zoom / 100)) - ClientW / 2, int32_t(Round(Y * Zoom / 100)) - ClientH / 2);
}

void TMyFullPreview::FormActivate(TObject*) {
  // Unhooking itself keeps later activations from placing the panes again at the start values.
  OnActivate = nullptr;
  FSyncSource = 0;
  oldFileSizeText->SetCaption(SizeText(OldFileSize));
  NewFileSizeText->SetCaption(SizeText(NewFileSize));
  LabelLeft->SetCaption(LeftCaption);
  // The panes get their real bounds only in FormResize, so it runs before their client size is
  // read.
  FormResize(nullptr);
  Guarded([this] {
    const int32_t cw = Img1->ClientWidth(), ch = Img1->ClientHeight();
    // FActive is false while placing, so PaneChanged ignores the change events that placing
    // raises; each pane is placed on its own instead. The scope guard unlocks painting even if
    // placing throws.
    FActive = false;
    for (TImgView* v : {Img1, Img2}) v->LockPaint();
    auto unlock = ScopeExit([this] {
      for (TImgView* v : {Img1, Img2}) v->UnlockPaint();
    });
    // Both panes use Img1's client size, which FormResize made equal to Img2's.
    for (TImgView* v : {Img1, Img2}) PlaceAt(v, StartZoom, CenterX, CenterY, cw, ch);
  });
  ZoomLabel->SetCaption(std::to_string(Round(Img1->Zoom())) + "%");
  FActive = true;
  // After 200 ms the timer gives the panes mouse scrolling.
  MouseInteractTimer->SetInterval(200);
  MouseInteractTimer->SetEnabled(true);
}

void TMyFullPreview::PaneChanged(TImgView* From, TImgView* To, int32_t Source) {
  // FSyncSource holds the id of the pane being copied. Copying Img1 (id 1) into Img2 makes Img2
  // call back with id 2, and 3 - 2 = 1 matches FSyncSource, so that echo returns here. Before
  // activation every call returns.
  if (!FActive || FSyncSource == 3 - Source) return;
  Guarded([&] {
    FSyncSource = Source;
    // The guard resets FSyncSource to 0 even when setting the other pane throws.
    auto done = ScopeExit([this] { FSyncSource = 0; });
    // Only values that differ are set, so an equal pane raises no further change events.
    if (To->Zoom() != From->Zoom()) To->SetZoom(From->Zoom());
    if (To->ViewOriginX() != From->ViewOriginX() || To->ViewOriginY() != From->ViewOriginY())
      To->SetViewOrigin(From->ViewOriginX(), From->ViewOriginY());
  });
  // The zoom label always shows Img1's zoom, rounded.
  ZoomLabel->SetCaption(std::to_string(Round(Img1->Zoom())) + "%");
}

void TMyFullPreview::ZoomPane(TImgView* Pane, bool In) {
  const double fit = PaneFitZoom(Pane), zoom = Pane->Zoom();
  // The step is worked out from the pane's fit zoom and its current zoom. The pane is zoomed
  // around its centre only when the step differs from the current zoom.
  const double next = In ? NextZoomStep(fit, zoom) : PrevZoomStep(fit, zoom);
  if (next != zoom) Pane->ZoomAroundPoint(Pane->ClientWidth() / 2, Pane->ClientHeight() / 2, true, next);
}

void TMyFullPreview::ActualSize() {
  // Each pane is set on its own and skipped if it is already at 100. Its painting stays locked
  // until the zoom is done.
  for (TImgView* v : {Img1, Img2}) {
    if (v->Zoom() == 100) continue;
    v->LockPaint();
    auto unlock = ScopeExit([v] { v->UnlockPaint(); });
    v->ZoomAroundPoint(v->ClientWidth() / 2, v->ClientHeight() / 2, true, 100);
  }
}

// Fitting never enlarges past 100 %. It sets only Img1, and Img2 follows through PaneChanged.
void TMyFullPreview::BestFitClick() { Img1->SetZoom(std::min(PaneFitZoom(Img1), 100.0)); }

void TMyFullPreview::OverPreviewDown() {
  // Img3 takes Img2's zoom and origin, which PaneChanged keeps equal to Img1's, so the overlay
  // shows the same part as the left pane.
  Img3->SetZoom(Img2->Zoom());
  Img3->SetViewOrigin(Img2->ViewOriginX(), Img2->ViewOriginY());
  Img3->SetVisible(true);
  Img3->BringToFront();
  BntOverPreview->SetShowHint(false);
  // While the overlay shows, the left label carries the right label's caption; OverPreviewUp puts
  // LeftCaption back.
  LabelLeft->SetCaption(LabelRight->Caption());
}

void TMyFullPreview::OverPreviewUp() {
  Img3->SetVisible(false);
  LabelLeft->SetCaption(LeftCaption);
}

void TMyFullPreview::PaneKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
  // plain means no Shift, Ctrl or Alt. It gates only the digit keys; Ctrl+A and the letter keys
  // still act.
  const bool plain = !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
  int32_t digit = -1;
  // Top-row and keypad digits both map to 0..9; any other key leaves -1.
  if (Key >= '0' && Key <= '9') digit = Key - '0';
  if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD9) digit = Key - VK_NUMPAD0;
  Guarded([&] {
    // The first match wins, since each branch returns.
    if (Key == VK_ESCAPE) return Close();
    if (Key == 'A') return ActualSize();
    if (Key == 'B' || Key == VK_SPACE || (plain && digit == 0)) return BestFitClick();
    if (Key == VK_OEM_PLUS || Key == VK_ADD) return ZoomPane(Img1, true);
    if (Key == VK_OEM_MINUS || Key == VK_SUBTRACT) return ZoomPane(Img1, false);
    // A plain digit from 1 to 9 zooms to digit times 100, so 3 gives 300. It is skipped when the
    // pane is already at that zoom.
    if (plain && digit > 0 && Img1->Zoom() != digit * 100.0)
      Img1->ZoomAroundPoint(Img1->ClientWidth() / 2, Img1->ClientHeight() / 2, true, digit * 100.0);
  });
}

// The centre and zoom go back to the opener's views, placed as on
// activation.
void TMyFullPreview::FormCloseQuery(TObject*, bool&) {
  Guarded([this] {
    // The bitmap point under the centre of Img1 becomes the centre handed back.
    CenterX = Img1->ScreenToBitmapX(Img1->ClientWidth() / 2);
    CenterY = Img1->ScreenToBitmapY(Img1->ClientHeight() / 2);
    // The zoom handed back is never below 100, so a pane at 50 gives 100.
    StartZoom = std::max(Img1->Zoom(), 100.0);
    // Without both of the opener's views, only the fields are updated.
    if (SourceView == nullptr || ResultView == nullptr) return;
    // Both views are placed with SourceView's client size.
    const int32_t cw = SourceView->ClientWidth(), ch = SourceView->ClientHeight();
    for (TImgView* v : {SourceView, ResultView}) {
      // Clearing the views' change handlers means placing them raises no events into whatever was
      // hooked there; the handlers stay cleared after that.
      v->OnViewChange = nullptr;
      v->LockPaint();
    }
    auto unlock = ScopeExit([this] {
      for (TImgView* v : {SourceView, ResultView}) v->UnlockPaint();
    });
    for (TImgView* v : {SourceView, ResultView}) PlaceAt(v, StartZoom, CenterX, CenterY, cw, ch);
  });
}

void TMyFullPreview::SetBitmaps(TIEBitmap* Source, TIEBitmap* Result) {
  Img1->SetExternalBitmap(Source);
  Img2->SetExternalBitmap(Result);
  // The overlay pane shows the same result bitmap as Img2.
  Img3->SetExternalBitmap(Result);
}

void TMyFullPreview::SetHints(const TIEFullPreviewHints& Hints) {
  BntOriginalSize->SetHint(Hints.OriginalSize);
  BestFit->SetHint(Hints.BestFit);
  BntZoomIn->SetHint(Hints.ZoomIn);
  BntZoomOut->SetHint(Hints.ZoomOut);
  BntOverPreview->SetHint(Hints.OverPreview);
}

// FormActivate later sets LabelLeft to LeftCaption, so that field decides the caption shown once
// the window is active.
void TMyFullPreview::SetLabelCaptions(const String& Left, const String& Right) {
  LabelLeft->SetCaption(Left);
  LabelRight->SetCaption(Right);
}

void RegisterFullPreviewWindow() {
  // Each call creates a new window owned by Owner.
  IEFullPreviewWindowFactory = [](TComponent* Owner) -> TIEFullPreviewWindow* { return new TMyFullPreview(Owner); };
}
