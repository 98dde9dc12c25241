// TfIOPreviews: the zoom steps, the two views kept at one zoom and origin,
// and the zoom controls, wheel, keys and mouse of the views.
#include <algorithm>
#include <iterator>

#include "imaging/views/dialogs/iopreviews.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/speedctrls.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Zoom steps in percent, ascending; the fit zoom can take the place of one of them.
constexpr double kZoomSteps[] = {2,   5,   10,  15,  20,  30,  40,  50,   60,   80,   100,
                                 125, 150, 175, 200, 300, 500, 700, 1000, 2000, 3000, 5000};
constexpr int32_t kStepCount = int32_t(std::size(kZoomSteps));

// The step that Fit takes the place of: the nearer of the two around it (the
// upper one on a tie); -1 when Fit lies outside the table.
int32_t FitStep(double Fit) {
  // Fit must lie strictly between 2 and 5000. E.g. Fit 57 lies between 50 and 60 and is nearer 60,
  // so it takes 60's place; Fit 55 ties and also takes 60's; Fit 52 takes 50's.
  if (!(Fit > kZoomSteps[0] && Fit < kZoomSteps[kStepCount - 1])) return -1;
  for (int32_t i = 0; i < kStepCount - 1; ++i)
    if (kZoomSteps[i] <= Fit && Fit <= kZoomSteps[i + 1])
      return kZoomSteps[i + 1] - Fit <= Fit - kZoomSteps[i] ? i + 1 : i;
  return -1;
}

// Because Fit replaces a neighbour it lies between, the table with Fit in it stays ascending.
double Step(int32_t Index, int32_t FitIndex, double Fit) { return Index == FitIndex ? Fit : kZoomSteps[Index]; }

// The zoom and origin of From given to To where they differ.
void Follow(TImgView* To, TImgView* From) {
  if (To->Zoom() != From->Zoom()) To->SetZoom(From->Zoom());
  if (To->ViewOriginX() != From->ViewOriginX() || To->ViewOriginY() != From->ViewOriginY())
    To->SetViewOrigin(From->ViewOriginX(), From->ViewOriginY());
}

void ZoomAtCentre(TImgView* View, double Zoom) {
  View->ZoomAroundPoint(View->ClientWidth() / 2, View->ClientHeight() / 2, true, Zoom);
}

}  // namespace

// The first step above Current, e.g. Fit 57 and Current 50 give 57, then 57 gives 80; at or above
// the top step Current comes back, so callers see no change.
double NextZoomStep(double Fit, double Current) {
  const int32_t k = FitStep(Fit);
  for (int32_t i = 0; i < kStepCount; ++i)
    if (Current < Step(i, k, Fit)) return Step(i, k, Fit);
  return Current;
}

// Mirror of NextZoomStep: the last step below Current, or Current itself at or below the lowest.
double PrevZoomStep(double Fit, double Current) {
  const int32_t k = FitStep(Fit);
  for (int32_t i = kStepCount - 1; i >= 0; --i)
    if (Current > Step(i, k, Fit)) return Step(i, k, Fit);
  return Current;
}

// ================================================================================
// Zoom
// ================================================================================

double TfIOPreviews::GetFitZoom(TImgView* View) {
  // Percent that fits the whole bitmap into the view, capped at 5000; a missing or empty bitmap,
  // or one that already fits, gives 100. E.g. 2000 by 1000 in a 500 by 500 view gives min(0.5,
  // 0.25) * 100 = 25.
  TIEBitmap* b = View->GetIEBitmap();
  const double w = View->GetViewWidth(), h = View->GetViewHeight();
  if (b == nullptr || b->Width() == 0 || b->Height() == 0) return 100;
  if (w >= b->Width() && h >= b->Height()) return 100;
  return std::min(std::min(h / b->Height(), w / b->Width()) * 100, 5000.0);
}

void TfIOPreviews::ZoomIn(TImgView* View) {
  const double z = NextZoomStep(GetFitZoom(View), View->Zoom());
  // At either end the step returns the current zoom and nothing is done.
  if (z != View->Zoom()) ZoomAtCentre(View, z);
}

void TfIOPreviews::ZoomOut(TImgView* View) {
  const double z = PrevZoomStep(GetFitZoom(View), View->Zoom());
  if (z != View->Zoom()) ZoomAtCentre(View, z);
}

void TfIOPreviews::BntOriginalSizeClick(TObject*) {
  // Painting of both views is held while each is zoomed to 100% about its centre, and released
  // after.
  for (TImgView* v : {Img1, Img2}) v->LockPaint();
  for (TImgView* v : {Img1, Img2})
    if (v->Zoom() != 100) ZoomAtCentre(v, 100);
  for (TImgView* v : {Img1, Img2}) v->UnlockPaint();
}

// The fit is capped at 100 so small images are not enlarged; only Img1 is set, and Img2 follows
// through its view-change handler.
void TfIOPreviews::BestFitClick(TObject*) { Img1->SetZoom(std::min(GetFitZoom(Img1), 100.0)); }

// ================================================================================
// The two views in step
// ================================================================================

// The state keeps the two handlers from calling each other: 1 while Img2
// follows Img1, 2 while Img1 follows Img2. The label shows Img1's zoom.
void TfIOPreviews::FollowView(TImgView* To, TImgView* From, int32_t State) {
  // E.g. Img1 changes: state 1 is set and Img2 follows; Img2's own change then arrives with state
  // 2, finds 1 equal to 3 - 2 and skips, so the pair does not bounce; the state is back at 0
  // afterwards.
  if (FViewSync != 3 - State) {
    FViewSync = State;
    Follow(To, From);
    FViewSync = 0;
  }
  // The label is refreshed on every change, including the skipped echo.
  ZoomLabel->SetCaption(IntToStr(int32_t(Round(Img1->Zoom()))) + "%");
}

void TfIOPreviews::Img1ViewChange(TObject*, int32_t) { FollowView(Img2, Img1, 1); }

void TfIOPreviews::Img2ViewChange(TObject*, int32_t) { FollowView(Img1, Img2, 2); }

void TfIOPreviews::AttachViewChange() {
  Img1->OnViewChange = [this](TObject* s, int32_t c) { Img1ViewChange(s, c); };
  Img2->OnViewChange = [this](TObject* s, int32_t c) { Img2ViewChange(s, c); };
}

// ================================================================================
// Mouse and keys
// ================================================================================

void TfIOPreviews::ViewMouseWheel(TImgView* View, bool Up, bool& Handled) {
  // Wheel up zooms in and down zooms out on the view the event came from; Handled stops further
  // wheel handling.
  if (Up)
    ZoomIn(View);
  else
    ZoomOut(View);
  Handled = true;
}

void TfIOPreviews::ViewMouseMove(TImgView* View) {
  // Moving over a view turns on the button's hint and gives the view focus, so its keys reach
  // Img1KeyDown.
  if (!BntOverPreview->ShowHint()) BntOverPreview->SetShowHint(true);
  if (View->CanFocus() && !View->Focused()) View->SetFocus();
}

// Both views' keys act on Img1; digits only without Shift, Ctrl or Alt.
void TfIOPreviews::Img1KeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
  // Letter and plus/minus keys act whatever modifiers are held; 'A' is 100%, 'B' or space is best
  // fit.
  switch (Key) {
    case 'A': BntOriginalSizeClick(this); return;
    case 'B':
    case VK_SPACE: BestFitClick(this); return;
    case VK_OEM_PLUS:
    case VK_ADD: ZoomIn(Img1); return;
    case VK_OEM_MINUS:
    case VK_SUBTRACT: ZoomOut(Img1); return;
    default: break;
  }
  if (Shift.Contains(TShiftStateItem::ssShift) || Shift.Contains(TShiftStateItem::ssCtrl) ||
      Shift.Contains(TShiftStateItem::ssAlt))
    return;
  int32_t digit = -1;
  if (Key >= '0' && Key <= '9') digit = Key - '0';
  // Top-row and numeric-pad digits both count; 0 is best fit and 1 to 9 set 100% to 900% about the
  // centre, e.g. 3 gives 300%.
  if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD0 + 9) digit = Key - VK_NUMPAD0;
  if (digit == 0) BestFitClick(this);
  if (digit > 0 && Img1->Zoom() != digit * 100) ZoomAtCentre(Img1, digit * 100);
}

void TfIOPreviews::ViewMouseDown(TObject* Sender, TMouseButton Button) {
  if (Button == TMouseButton::mbMiddle) BntLargePreview1Click(Sender);
}

void TfIOPreviews::BindViewEvents() {
  // Both views share the same handlers: wheel and mouse act on their own view, while keys always
  // act on Img1 and Img2 follows.
  for (TImgView* v : {Img1, Img2}) {
    v->OnMouseWheelUp = [this, v](TObject*, TShiftState, TPoint, bool& h) { ViewMouseWheel(v, true, h); };
    v->OnMouseWheelDown = [this, v](TObject*, TShiftState, TPoint, bool& h) { ViewMouseWheel(v, false, h); };
    v->OnMouseMove = [this, v](TObject*, TShiftState, int32_t, int32_t) { ViewMouseMove(v); };
    v->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { Img1KeyDown(s, k, sh); };
    v->OnDblClick = [this](TObject* s) { BntLargePreview1Click(s); };
    v->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState, int32_t, int32_t) { ViewMouseDown(s, b); };
    v->SetOnProgress([this](TObject* s, int32_t p) { Img1Progress(s, p); });
  }
  BntOverPreview->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState, int32_t, int32_t) {
    BntOverPreviewMouseDown(s, b);
  };
  BntOverPreview->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState, int32_t, int32_t) {
    BntOverPreviewMouseUp(s, b);
  };
  BntLargePreview1->OnClick = [this](TObject* s) { BntLargePreview1Click(s); };
  BntLargePreview2->OnClick = [this](TObject* s) { BntLargePreview1Click(s); };
  BntOriginalSize->OnClick = [this](TObject* s) { BntOriginalSizeClick(s); };
  BestFit->OnClick = [this](TObject* s) { BestFitClick(s); };
  // The zoom buttons act on left mouse-down, not on click, and always on Img1.
  BntZoomIn->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int32_t, int32_t) {
    if (b == TMouseButton::mbLeft) ZoomIn(Img1);
  };
  BntZoomOut->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int32_t, int32_t) {
    if (b == TMouseButton::mbLeft) ZoomOut(Img1);
  };
}
