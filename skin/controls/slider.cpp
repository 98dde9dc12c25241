/*
 * Implements a skinned slider control whose ruler, thumb and tick area are laid out from either
 * the skin's slider description or four replaceable bitmaps. AdjustElements lays the control out
 * again after every change of skin, size, orientation or image: it builds the ruler bitmap first,
 * because ValueToOffset needs the ruler's length, then places the thumb across the axis, and then
 * calls SetValue to place it along the axis. Mouse drags, ruler tracking on a timer, and keys all
 * go through SetValue, which fires OnChange. OnChanged fires once a gesture ends. Painting goes
 * through PaintSlider into the canvas it is given. Calls that can run user events are wrapped in
 * Survives, and the caller returns at once when it yields false.
 */
#include "skin/controls/slider.h"

#include <algorithm>

#include "platform/gui/win_paint.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/messages.h"
#include "skin/controls/skincontrolresources.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/data/skinmessages.h"

namespace {

// Timer id passed to SetTimer and KillTimer for the repeat while the mouse is held on the ruler.
constexpr uintptr_t kTrackTimer = 1;
// Gap between the control's edge and ruler and thumb.
constexpr int32_t kMargin = 6;

// Jump directions: to MinValue, to MaxValue, one step up, one step down.
constexpr int32_t jdHome = 1, jdEnd = 2, jdUp = 3, jdDown = 4;

// Indexed by TbsSliderImage, so the order must follow that enum's order.
const char* const kBuiltInNames[4] = {"BS_HTB", "BS_HRL", "BS_VTB", "BS_VRL"};

// Sets a flag for the lifetime of the scope.
class TStateScope {
 public:
  // Includes Item for the scope's lifetime; the destructor excludes it unconditionally, even if it
  // was already set before the scope began.
  TStateScope(TControl* Control, TControlStateItem Item) : FControl(Control), FItem(Item) {
    TControlState s = Control->ControlState();
    s.Include(Item);
    Control->SetControlState(s);
  }
  ~TStateScope() {
    TControlState s = FControl->ControlState();
    s.Exclude(FItem);
    FControl->SetControlState(s);
  }
  TStateScope(const TStateScope&) = delete;
  TStateScope& operator=(const TStateScope&) = delete;

 private:
  TControl* FControl;
  TControlStateItem FItem;
};

// True only when none of Shift, Alt and Ctrl is held; mouse-button members of the state are
// ignored.
bool NoShiftKey(TShiftState Shift) {
  return !Shift.Contains(ssShift) && !Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl);
}

}  // namespace

TbsSkinCustomSlider::TbsSkinCustomSlider(TComponent* AOwner) : TbsSkinControl(AOwner) {
  // csCreating makes ImageChanged skip layout while the images load; the single layout happens at
  // the end.
  TStateScope creating(this, TControlStateItem::csCreating);
  using S = TControlStyleItem;
  SetControlStyle(
      TControlStyle{S::csAcceptsControls, S::csCaptureMouse, S::csClickEvents, S::csOpaque, S::csDoubleClicks});
  SetTabStop(true);
  // Default size 150 x 40, which the tests' geometry is based on.
  SetBounds(Left(), Top(), 150, 40);
  FOptions = TbsSliderOptions{TbsSliderOption::soShowFocus, TbsSliderOption::soShowPoints, TbsSliderOption::soSmooth};
  FRulerImage = std::make_unique<TBitmap>();
  // The OnChange hook is attached after the built-in load, so that first load never reaches
  // ImageChanged.
  for (int32_t i = 0; i < 4; ++i) {
    FImages[i] = std::make_unique<TBitmap>();
    LoadBuiltInImage(TbsSliderImage(i));
    // Changed in place through Image() as much as through SetImage.
    FImages[i]->OnChange = [this](TObject*) { ImageChanged(); };
  }
  // Runs once all four images exist; it needs both the ruler image and the thumb image of the
  // current orientation.
  AdjustElements();
  SetSkinDataName("slider");
}

TbsSkinCustomSlider::~TbsSkinCustomSlider() {
  // Cleared so that nothing during teardown calls into user handlers.
  OnChange = nullptr;
  OnChanged = nullptr;
  OnDrawPoints = nullptr;
  // The lambdas capture this, and the bitmaps outlive the destructor body, so the hooks are
  // removed first.
  for (auto& image : FImages) image->OnChange = nullptr;
}

// ---- Images --------------------------------------------------------------------------------

void TbsSkinCustomSlider::LoadBuiltInImage(TbsSliderImage Which) {
  InitSkinControlResources();
  FImages[size_t(Which)]->LoadFromResourceName(nullptr, kBuiltInNames[size_t(Which)]);
}

void TbsSkinCustomSlider::SetImage(TbsSliderImage Which, TBitmap* AValue) {
  // One bit per image in FUserImages; for example, siVThumb (2) gives 0b100.
  const uint8_t bit = uint8_t(1u << uint8_t(Which));
  if (AValue != nullptr) {
    // Assign changes the bitmap, which triggers its OnChange and thus the layout through
    // ImageChanged.
    FImages[size_t(Which)]->Assign(AValue);
    FUserImages |= bit;
  } else {
    LoadBuiltInImage(Which);
    FUserImages &= uint8_t(~bit);
    const bool thumb = Which == TbsSliderImage::siHThumb || Which == TbsSliderImage::siVThumb;
    // Resetting to the built-in image also drops the opaque option for that kind of image, thumb
    // or ruler.
    FOptions.Exclude(thumb ? TbsSliderOption::soThumbOpaque : TbsSliderOption::soRulerOpaque);
    Invalidate();
  }
}

void TbsSkinCustomSlider::ImageChanged() {
  if (!ControlState().Contains(TControlStateItem::csCreating)) AdjustElements();
}

// ---- Properties ---------------------------------------------------------------------------

void TbsSkinCustomSlider::SetValue(int32_t AValue) {
  // Clamps to the maximum first, then raises to the minimum; SetRange keeps MinValue below
  // MaxValue.
  int32_t v = AValue > FMaxValue ? FMaxValue : AValue;
  if (v < FMinValue) v = FMinValue;
  const bool changed = v != FValue;
  FValue = v;
  // Moves the thumb even when the value is unchanged, so AdjustElements and the range setters use
  // SetValue to re-place the thumb.
  MoveThumbTo(ValueToOffset(v));
  if (changed) Change();
}

void TbsSkinCustomSlider::SetRange(int32_t AMin, int32_t AMax) {
  // Equal or crossed bounds are refused outright, so SetMinValue(100) with a maximum of 100
  // changes nothing.
  if (AMin >= AMax) return;
  FMinValue = AMin;
  FMaxValue = AMax;
  // An increment larger than the span is cut to the span, for example range 0..5 with increment 10
  // gives 5; the comparison is done in 64 bits so a wide range cannot wrap.
  if (int64_t(FMaxValue) < int64_t(FMinValue) + FIncrement) FIncrement = FMaxValue - FMinValue;
  if (FOptions.Contains(TbsSliderOption::soShowPoints)) Invalidate();
  // Re-clamps the current value into the new range, which may fire OnChange, before the
  // RangeChanged hook runs.
  SetValue(FValue);
  RangeChanged();
}

void TbsSkinCustomSlider::SetIncrement(int32_t AValue) {
  // Zero, negative or unchanged increments are ignored.
  if (AValue <= 0 || AValue == FIncrement) return;
  FIncrement = AValue;
  SetValue(FValue);
  Invalidate();
}

void TbsSkinCustomSlider::SetOrientation(TbsSliderOrientation AValue) {
  if (AValue == FOrientation) return;
  FOrientation = AValue;
  AdjustElements();
  // Width and height are swapped only outside loading and updating; the resulting WM_SIZE lays the
  // control out again.
  const TComponentState state = ComponentState();
  if (!state.Contains(TComponentStateItem::csLoading) && !state.Contains(TComponentStateItem::csUpdating))
    SetBounds(Left(), Top(), Height(), Width());
}

void TbsSkinCustomSlider::SetOptions(TbsSliderOptions AValue) {
  if (AValue == FOptions) return;
  FOptions = AValue;
  Invalidate();
}

void TbsSkinCustomSlider::SetNumThumbStates(TbsNumThumbStates AValue) {
  // Only 1 or 2 states are accepted.
  if (AValue < 1 || AValue > 2 || AValue == FNumThumbStates) return;
  FNumThumbStates = AValue;
  AdjustElements();
}

void TbsSkinCustomSlider::SetEdgeSize(int32_t AValue) {
  // A negative end would copy past the ruler image's edge.
  AValue = std::max(0, AValue);
  TBitmap* ruler = Image(Horizontal() ? TbsSliderImage::siHRuler : TbsSliderImage::siVRuler);
  const int32_t length = Horizontal() ? ruler->Width() : ruler->Height();
  // The two edges must leave a middle on the current orientation's ruler image; for example, a
  // 20-pixel ruler refuses 10 but accepts 9.
  if (2 * AValue >= length || AValue == FEdgeSize) return;
  FEdgeSize = AValue;
  AdjustElements();
}

void TbsSkinCustomSlider::SetTransparent(bool AValue) {
  FTransparent = AValue;
  Invalidate();
}

void TbsSkinCustomSlider::SetUseSkinThumb(bool AValue) {
  FUseSkinThumb = AValue;
  AdjustElements();
}

// ---- Skin data and layout ------------------------------------------------------------------

void TbsSkinCustomSlider::GetSkinData() {
  // The description state is reset first, so a missing skin index or a description of another type
  // falls back to the built-in images.
  TbsSkinControl::GetSkinData();
  FSkinDescription = false;
  FSourcePicture = nullptr;
  if (FSkinIndex == -1) return;
  // dynamic_cast yields nullptr for a description that is not a slider's, and that case returns
  // without a skin.
  auto* D = dynamic_cast<TbsDataSkinSlider*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  if (D == nullptr) return;
  FSkinDescription = true;
  FSourcePicture = SkinActivePicture(FSkinData, D->PictureIndex);
  FSkinHRulerRect = D->HRulerRect;
  FSkinHThumbRect = D->HThumbRect;
  FSkinVRulerRect = D->VRulerRect;
  FSkinVThumbRect = D->VThumbRect;
  FSkinEdgeSize = D->EdgeSize;
  FSkinBGColor = D->BGColor;
  FSkinPointsColor = D->PointsColor;
  // A description without its picture draws like no skin.
  if (FSourcePicture == nullptr) FSkinDescription = false;
}

void TbsSkinCustomSlider::ChangeSkinData() {
  GetSkinData();
  AdjustElements();
}

TSize TbsSkinCustomSlider::ThumbStateSize() {
  // A skin thumb rect holds its normal and pressed states side by side, so one state is half its
  // width.
  if (SkinThumb()) {
    const TRect& r = Horizontal() ? FSkinHThumbRect : FSkinVThumbRect;
    return TSize{Div(RectWidth(r), 2), RectHeight(r)};
  }
  TBitmap* thumb = Image(Horizontal() ? TbsSliderImage::siHThumb : TbsSliderImage::siVThumb);
  // The image is split into FNumThumbStates equal columns; the tests' built-in thumb gives 9 x 17
  // per state.
  return TSize{Div(thumb->Width(), FNumThumbStates), thumb->Height()};
}

void TbsSkinCustomSlider::AdjustElements() {
  GetSkinData();
  const TRect R = GetSliderRect();
  BuildRuler(R);
  const TSize t = ThumbStateSize();
  const int32_t rw = FRulerImage->Width(), rh = FRulerImage->Height();
  // These are sizes less one relative to R, used as the far end of the tick area.
  const int32_t bottom = R.Bottom - R.Top - 1, right = R.Right - R.Left - 1;
  TPoint thumb;
  if (Horizontal()) {
    // The thinner of ruler and thumb is centred across the thicker. With a ruler 8 high and a
    // thumb 17 high, the thumb top is at 6, the ruler y is Div(9, 2) + 6 = 10, and the ticks start
    // at 17 + 7 = 24.
    if (rh < t.cy) {
      thumb = TPoint{R.Left + kMargin, R.Top + kMargin};
      FRulerOrigin = TPoint{R.Left + kMargin, R.Top + Div(t.cy - rh, 2) + kMargin};
      FTickArea = TRect{FRulerOrigin.X, R.Top + t.cy + 7, FRulerOrigin.X + rw, bottom};
    } else {
      thumb = TPoint{R.Left + kMargin, R.Top + Div(rh - t.cy, 2) + kMargin};
      FRulerOrigin = TPoint{R.Left + kMargin, R.Top + kMargin};
      FTickArea = TRect{FRulerOrigin.X, R.Top + rh + 7, FRulerOrigin.X + rw, bottom};
    }
  } else if (rw < t.cx) {
    thumb = TPoint{R.Left + kMargin, R.Top + kMargin};
    FRulerOrigin = TPoint{R.Left + Div(t.cx - rw, 2) + kMargin, R.Top + kMargin};
    FTickArea = TRect{R.Left + t.cx + 7, FRulerOrigin.Y, right, FRulerOrigin.Y + rh};
  } else {
    thumb = TPoint{R.Left + Div(rw - t.cx, 2) + kMargin, R.Top + kMargin};
    FRulerOrigin = TPoint{R.Left + kMargin, R.Top + kMargin};
    FTickArea = TRect{R.Left + rw + 7, FRulerOrigin.Y, right, FRulerOrigin.Y + rh};
  }
  // Uses the size of one thumb state, not the whole bitmap.
  FThumbBounds = TRect{thumb.X, thumb.Y, thumb.X + t.cx, thumb.Y + t.cy};
  // The thumb has only its across-axis position so far; SetValue moves it along the axis to the
  // value.
  SetValue(FValue);
  Invalidate();
}

void TbsSkinCustomSlider::BuildRuler(const TRect& R) {
  // Length left after both margins; for example, 150 - 12 = 138.
  const int32_t W = RectWidth(R) - 2 * kMargin, H = RectHeight(R) - 2 * kMargin;
  if (FSkinDescription) {
    const TRect& src = Horizontal() ? FSkinHRulerRect : FSkinVRulerRect;
    // A fresh bitmap each time; when the length is 0 or less it stays empty, and PaintSlider skips
    // drawing it.
    FRulerImage = std::make_unique<TBitmap>();
    if (Horizontal() && W > 0)
      BuildHSkinImage(FSkinEdgeSize, FSkinEdgeSize, FRulerImage.get(), FSourcePicture, src, W, RectHeight(src), false);
    else if (!Horizontal() && H > 0)
      BuildVSkinImage(FSkinEdgeSize, FSkinEdgeSize, FRulerImage.get(), FSourcePicture, src, RectWidth(src), H, false);
    return;
  }
  // Plain rulers use FEdgeSize, while skinned ones use the skin's own edge size.
  BuildPlainRuler(Image(Horizontal() ? TbsSliderImage::siHRuler : TbsSliderImage::siVRuler), Horizontal() ? W : H);
}

// The ruler image stretched to Length by repeating its middle: the first
// piece keeps the leading edge, the last the trailing one.
void TbsSkinCustomSlider::BuildPlainRuler(TBitmap* Source, int32_t Length) {
  const bool h = Horizontal();
  // A negative length is treated as 0, which leaves an empty ruler.
  const int32_t L = Length > 0 ? Length : 0;
  const int32_t len = h ? Source->Width() : Source->Height(), across = h ? Source->Height() : Source->Width();
  FRulerImage = std::make_unique<TBitmap>();
  FRulerImage->SetSize(h ? L : across, h ? across : L);
  const int32_t E = FEdgeSize, S = len - 2 * E;
  if (L == 0 || len == 0) return;
  // Copies Count pixels from source position From to ruler position To.
  const auto piece = [&](int32_t From, int32_t To, int32_t Count) {
    if (Count <= 0) return;
    const TRect dst = h ? TRect{To, 0, To + Count, across} : TRect{0, To, across, To + Count};
    const TRect src = h ? TRect{From, 0, From + Count, across} : TRect{0, From, across, From + Count};
    FRulerImage->Canvas()->CopyRect(dst, Source->Canvas(), src);
  };
  // When the edges cover the whole image there is no middle to repeat, so the image is stretched
  // instead.
  if (S <= 0) {
    FRulerImage->Canvas()->StretchDraw(TRect{0, 0, FRulerImage->Width(), FRulerImage->Height()}, Source);
    return;
  }
  // N is the number of whole middles that fit between the edges and Q is the remainder. With len
  // 10, E 2 (so S 6) and L 20: N 2, Q 4; the pieces are 0..8, then 8..14 from the middle, then the
  // last 6 source pixels at 14..20.
  const int32_t N = Div(L - 2 * E, S), Q = Mod(L - 2 * E, S);
  piece(0, 0, len - E);
  for (int32_t i = 1; i <= N - 1; ++i) piece(E, E + i * S, S);
  // The last piece is the trailing edge plus the Q middle pixels before it, and it ends exactly at
  // L.
  piece(len - (E + Q), E + N * S, E + Q);
}

// ---- Geometry --------------------------------------------------------------------------------

int32_t TbsSkinCustomSlider::Range() {
  const TSize t = ThumbStateSize();
  // Thumb travel. It is negative when the ruler is shorter than the thumb, for example 2 - 9 = -7.
  return Horizontal() ? FRulerImage->Width() - t.cx : FRulerImage->Height() - t.cy;
}

int32_t TbsSkinCustomSlider::ValueToOffset(int32_t AValue) {
  const int64_t span = Span();
  // Linear map done in 64 bits so a span of 4e9 fits. For example, travel 129 with value 50 of
  // 0..100 gives Round(64.5) = 64, since Round rounds half to even.
  const int32_t term = span == 0 ? 0 : int32_t(Round(double(Range()) * double(int64_t(AValue) - FMinValue) / span));
  if (Horizontal()) return kMargin + term;
  // Vertical measures from the bottom so MinValue sits low: with height 150 and thumb height 9,
  // value 0 gives 135; only this branch is clamped at kMargin.
  const int32_t offset = Height() - kMargin - ThumbStateSize().cy - term;
  return offset < kMargin ? kMargin : offset;
}

int32_t TbsSkinCustomSlider::OffsetToValue(int32_t Offset) {
  const int32_t range = Range();
  // No travel means no position can select anything but MinValue, and it also avoids dividing by
  // zero.
  if (range <= 0) return FMinValue;
  const int32_t p = Horizontal() ? Offset : ClientHeight() - Offset - ThumbStateSize().cy;
  int64_t t = Round(double(p - kMargin) * double(Span()) / range);
  // Snapping counts multiples of the increment from MinValue, not from zero. For example, with min
  // 5 an offset worth 31 becomes 30, and the value becomes 35.
  if (!FOptions.Contains(TbsSliderOption::soSmooth) && FIncrement > 0) t = Round(double(t) / FIncrement) * FIncrement;
  const int64_t v = FMinValue + std::max<int64_t>(t, 0);
  return int32_t(std::min<int64_t>(v, FMaxValue));
}

int32_t TbsSkinCustomSlider::SnapOffset(int32_t Offset) {
  // Clamps to the travel, then round-trips through the value so the thumb lands exactly where that
  // value is drawn.
  const int32_t top = kMargin + Range();
  int32_t p = Offset > top ? top : Offset;
  if (p < kMargin) p = kMargin;
  p = ValueToOffset(OffsetToValue(p));
  return p > top ? top : p;
}

void TbsSkinCustomSlider::MoveThumbTo(int32_t Offset) {
  const int32_t w = RectWidth(FThumbBounds), h = RectHeight(FThumbBounds);
  const TRect old = FThumbBounds;
  if (Horizontal())
    FThumbBounds = TRect{Offset, FThumbBounds.Top, Offset + w, FThumbBounds.Top + h};
  else
    FThumbBounds = TRect{FThumbBounds.Left, Offset, FThumbBounds.Left + w, Offset + h};
  // Repaints only the old and new thumb rectangles, and only once the window exists and the thumb
  // actually moved.
  if (old == FThumbBounds || !HandleAllocated()) return;
  InvalidateRect(Handle(), &old, false);
  InvalidateThumb();
}

void TbsSkinCustomSlider::InvalidateThumb() {
  if (HandleAllocated()) InvalidateRect(Handle(), &FThumbBounds, false);
}

// ---- Mouse: thumb drag and ruler tracking ------------------------------------------------------

void TbsSkinCustomSlider::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // The base handler runs first; it may run user events.
  if (!Survives([&] { TbsSkinControl::MouseDown(Button, Shift, X, Y); })) return;
  // Double clicks and other buttons do nothing here.
  if (Button != TMouseButton::mbLeft || Shift.Contains(ssDouble)) return;
  if (CanFocus() && !Survives([this] { SetFocus(); })) return;
  const TPoint P{X, Y};
  if (PtInRect(FThumbBounds, P)) {
    ThumbMouseDown(Button, Shift, X, Y);
    return;
  }
  // The ruler's hit area is 3 pixels wider on each side across the axis than the ruler image.
  if (!PtInRect(RulerHitRect(), P) || !CanModify()) return;
  SetMouseCapture(true);
  FTracking = true;
  FLastPointer = P;
  // The first jump happens at once; the timer then repeats it.
  FJumpPending = JumpDirection(P);
  TrackStep();
}

TRect TbsSkinCustomSlider::RulerHitRect() {
  TRect r{FRulerOrigin.X, FRulerOrigin.Y, FRulerOrigin.X + FRulerImage->Width(),
          FRulerOrigin.Y + FRulerImage->Height()};
  if (Horizontal())
    InflateRect(r, 0, 3);
  else
    InflateRect(r, 3, 0);
  return r;
}

int32_t TbsSkinCustomSlider::JumpDirection(const TPoint& P) {
  if (Horizontal()) {
    // Horizontal: left of the thumb means down. Vertical: above the thumb means up, because
    // MinValue is at the bottom.
    if (P.X < FThumbBounds.Left) return jdDown;
    if (P.X >= FThumbBounds.Right) return jdUp;
    return 0;
  }
  if (P.Y < FThumbBounds.Top) return jdUp;
  if (P.Y >= FThumbBounds.Bottom) return jdDown;
  return 0;
}

void TbsSkinCustomSlider::TrackStep() {
  // Once the thumb has reached the mouse the direction no longer matches.
  if (JumpDirection(FLastPointer) != FJumpPending) return;
  // The timer is armed only once per press. While the thumb covers the pointer the timer keeps
  // running, so moving the pointer away resumes the jumps.
  if (!Survives([this] { Jump(FJumpPending); }) || FRepeatTimerOn) return;
  SetTimer(Handle(), kTrackTimer, 400, nullptr);
  FRepeatTimerOn = true;
}

void TbsSkinCustomSlider::StopTracking() {
  if (FRepeatTimerOn) KillTimer(Handle(), kTrackTimer);
  FRepeatTimerOn = false;
  FTracking = false;
  SetMouseCapture(false);
  // OnChanged fires once when the press ends, however many jumps happened.
  Changed();
}

void TbsSkinCustomSlider::ThumbMouseDown(TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
  if (CanFocus() && !Survives([this] { SetFocus(); })) return;
  if (Button != TMouseButton::mbLeft || !CanModify()) return;
  FThumbDragging = true;
  FThumbPressed = true;
  // Grab distance from the thumb's leading edge, so the thumb does not jump to put its edge under
  // the pointer.
  FHitPart = Horizontal() ? X - FThumbBounds.Left : Y - FThumbBounds.Top;
  InvalidateThumb();
  // Paints the pressed state now rather than at the next idle paint.
  Update();
}

void TbsSkinCustomSlider::ThumbMouseMove(TShiftState, int32_t X, int32_t Y) {
  // OnChange fires with each value change during the drag, and OnChanged only on release.
  // SetValue's own MoveThumbTo finds the thumb already in place.
  const int32_t offset = SnapOffset((Horizontal() ? X : Y) - FHitPart);
  MoveThumbTo(offset);
  SetValue(OffsetToValue(offset));
}

void TbsSkinCustomSlider::ThumbMouseUp(TMouseButton Button, TShiftState, int32_t, int32_t) {
  if (Button != TMouseButton::mbLeft) return;
  FThumbDragging = false;
  FThumbPressed = false;
  InvalidateThumb();
  Update();
  Changed();
}

void TbsSkinCustomSlider::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  // The thumb follows only while the left button is held.
  if (Shift.Contains(ssLeft) && FThumbDragging && !Survives([&] { ThumbMouseMove(Shift, X, Y); })) return;
  // TrackStep compares the thumb against this latest pointer position.
  if (FTracking) FLastPointer = TPoint{X, Y};
  TbsSkinControl::MouseMove(Shift, X, Y);
}

// OnChanged of the end of a drag may free the slider.
void TbsSkinCustomSlider::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Tracking is stopped before a drag is ended; each may fire OnChanged.
  if (FTracking && !Survives([this] { StopTracking(); })) return;
  if (FThumbDragging && !Survives([&] { ThumbMouseUp(Button, Shift, X, Y); })) return;
  TbsSkinControl::MouseUp(Button, Shift, X, Y);
}

// ---- Keys ----------------------------------------------------------------------------------------

void TbsSkinCustomSlider::Jump(int32_t Direction) {
  // Steps go from the nearest multiple of the increment counted from zero. For example, with
  // increment 10: 15 rounds to 20, so up gives 30 and down gives 10; 25 rounds to 20, so up gives
  // 30. Values stay 64-bit near the int32 limits.
  const int64_t base = FIncrement * Round(double(FValue) / FIncrement);
  int64_t target = FValue;
  switch (Direction) {
    case jdHome: target = FMinValue; break;
    case jdEnd: target = FMaxValue; break;
    case jdUp: target = base + FIncrement; break;
    case jdDown: target = base - FIncrement; break;
    default: break;
  }
  // A result that lands on the current value makes no SetValue call and no OnChange.
  if (target < FMinValue) target = FMinValue;
  if (target > FMaxValue) target = FMaxValue;
  if (target != FValue) SetValue(int32_t(target));
}

void TbsSkinCustomSlider::KeyDown(uint16_t& Key, TShiftState Shift) {
  int32_t jump = 0;
  if (NoShiftKey(Shift)) {
    if (Key == VK_HOME) jump = jdHome;
    if (Key == VK_END) jump = jdEnd;
    // The arrows along the axis only; for example, VK_UP on a horizontal slider is passed on
    // unhandled.
    if (Key == (Horizontal() ? VK_RIGHT : VK_UP)) jump = jdUp;
    if (Key == (Horizontal() ? VK_LEFT : VK_DOWN)) jump = jdDown;
  }
  if (jump != 0 && CanModify()) {
    // A handled key is consumed, and Changed fires even when the value was already at its target.
    Key = 0;
    if (!Survives([&] { Jump(jump); }) || !Survives([this] { Changed(); })) return;
  }
  TbsSkinControl::KeyDown(Key, Shift);
}

// ---- Painting -----------------------------------------------------------------------------------

void TbsSkinCustomSlider::PaintSlider(TCanvas* C) {
  // PaintCanvas returns this canvas for the duration, so OnDrawPoints draws onto the image being
  // painted.
  FPaintCanvas = C;
  PaintBackground(C);
  if (FRulerImage->Width() > 0) {
    // Skinned rulers are always transparent, and plain ones unless soRulerOpaque is set.
    FRulerImage->SetTransparent(FSkinDescription || !FOptions.Contains(TbsSliderOption::soRulerOpaque));
    C->Draw(FRulerOrigin.X, FRulerOrigin.Y, FRulerImage.get());
  }
  if (FOptions.Contains(TbsSliderOption::soShowFocus) && FHasFocus) {
    TRect r = GetSliderRect();
    InflateRect(r, -2, -2);
    // Inverted dots vanish on a mid-grey face: a skinned slider's take the
    // skin's text colour, which stands out from its faces.
    if (FSkinDescription)
      DrawFocusDots(C, r, FSkinData->SkinColors.CBtnText);
    else
      C->DrawFocusRect(r);
  }
  if (FOptions.Contains(TbsSliderOption::soShowPoints)) {
    if (OnDrawPoints)
      OnDrawPoints(this);
    else
      DefaultDrawPoints(FIncrement, 3, 5);
  }
  // The thumb is painted last so it covers the ruler and the ticks.
  PaintThumb(C, TPoint{FThumbBounds.Left, FThumbBounds.Top});
  FPaintCanvas = nullptr;
}

void TbsSkinCustomSlider::PaintBackground(TCanvas* C) {
  const TRect all{0, 0, Width(), Height()};
  if (ShowsParent()) {
    TBitmap under;
    under.SetSize(Width(), Height());
    // Copies whatever the parent paints beneath the control, so a skinned or transparent slider
    // matches its surface.
    PaintParentImage(this, under.Canvas());
    C->Draw(0, 0, &under);
    return;
  }
  C->Brush()->SetColor(Color());
  C->FillRect(all);
}

void TbsSkinCustomSlider::PaintThumb(TCanvas* C, const TPoint& At) {
  // State 1 (the pressed look) is used both while pressed and while disabled.
  const int32_t state = FThumbPressed || !Enabled() ? 1 : 0;
  TBitmap image;
  if (SkinThumb()) {
    const TRect& r = Horizontal() ? FSkinHThumbRect : FSkinVThumbRect;
    const int32_t w = Div(RectWidth(r), 2), h = RectHeight(r);
    image.SetSize(w, h);
    image.Canvas()->CopyRect(TRect{0, 0, w, h}, FSourcePicture->Canvas(),
                             TRect{r.Left + state * w, r.Top, r.Left + (state + 1) * w, r.Bottom});
    image.SetTransparent(true);
  } else {
    TBitmap* thumb = Image(Horizontal() ? TbsSliderImage::siHThumb : TbsSliderImage::siVThumb);
    const int32_t w = Div(thumb->Width(), FNumThumbStates), h = thumb->Height();
    // A one-state thumb always shows its single column, so it looks the same when pressed.
    const int32_t from = FNumThumbStates == 2 ? state * w : 0;
    image.SetSize(w, h);
    image.Canvas()->CopyRect(TRect{0, 0, w, h}, thumb->Canvas(), TRect{from, 0, from + w, h});
    image.SetTransparent(!FOptions.Contains(TbsSliderOption::soThumbOpaque));
  }
  C->Draw(At.X, At.Y, &image);
}

void TbsSkinCustomSlider::DefaultDrawPoints(int32_t PointsStep, int32_t PointsHeight, int32_t ExtremePointsHeight) {
  TCanvas* C = PaintCanvas();
  C->Pen()->SetColor(FSkinDescription ? FSkinPointsColor : clWindowText);
  const int32_t D = Range();
  const int64_t span = Span();
  // The pen is set first; a step of zero or less then draws nothing.
  if (PointsStep <= 0) return;
  int64_t k = 0, M = 0, spacing = 0;
  // Widens the step by k until ticks are at least 4 pixels apart or the spacing reaches the whole
  // travel. For example, span 100, step 10 and travel 129 give M = 10 and spacing 12 on the first
  // pass, so there are 11 ticks.
  do {
    ++k;
    M = Round(double(span) / (double(PointsStep) * double(k)));
    spacing = M + 1 <= 1 ? D : Div(int64_t(D), M);
  } while (spacing < 4 && spacing < D);
  const TSize t = ThumbStateSize();
  for (int64_t i = 0; i <= M; ++i) {
    // The last tick is always at MaxValue, even when the span is not a multiple of the step.
    const int32_t v = i == M ? FMaxValue : int32_t(FMinValue + PointsStep * k * i);
    const int32_t len = i == 0 || i == M ? ExtremePointsHeight : PointsHeight;
    // The ticks sit under the thumb's middle; for example, value 0 gives 6 + Div(9, 2) = 10.
    const int32_t at = ValueToOffset(v) + (Horizontal() ? Div(t.cx, 2) : Div(t.cy, 2));
    if (Horizontal()) {
      C->MoveTo(at, FTickArea.Top);
      C->LineTo(at, FTickArea.Top + len);
    } else {
      C->MoveTo(FTickArea.Left, at);
      C->LineTo(FTickArea.Left + len, at);
    }
  }
}

// ---- Messages -------------------------------------------------------------------------------------

void TbsSkinCustomSlider::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_ENABLEDCHANGED:
      TbsSkinControl::Dispatch(Message);
      // The thumb shows state 1 while disabled, so it needs a repaint.
      InvalidateThumb();
      break;
    case CM_FOCUSCHANGED: CMFocusChanged(Message); break;
    // Asks the dialog to leave the arrow keys to the slider.
    case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS; break;
    case WM_SIZE:
      if (Survives([&] { TbsSkinControl::Dispatch(Message); })) AdjustElements();
      break;
    case WM_TIMER:
      // No timer id is checked and the message is not passed on.
      if (FTracking) TrackStep();
      break;
    case WM_MOVE:
      TbsSkinControl::Dispatch(Message);
      // A parent-showing background changes when the control moves over its parent.
      if (ShowsParent()) Invalidate();
      break;
    default: TbsSkinControl::Dispatch(Message); break;
  }
}

void TbsSkinCustomSlider::CMFocusChanged(TMessage& Message) {
  // LParam carries the control that is now focused.
  const bool focus = reinterpret_cast<TControl*>(Message.LParam) == this;
  if (focus != FHasFocus) {
    FHasFocus = focus;
    if (FOptions.Contains(TbsSliderOption::soShowFocus)) Invalidate();
  }
  TbsSkinControl::Dispatch(Message);
}

void TbsSkinCustomSlider::ParentBackgroundChanged() {
  // Repaint rather than Invalidate, so the new parent background shows at once.
  if (ShowsParent()) Repaint();
}
