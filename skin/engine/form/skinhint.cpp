/*
 * Shows tooltip-style hints through a TbsSkinHintWindow whose look comes from the skin data of the
 * active TbsSkinHint on the application's main form. At runtime a TbsSkinHint makes the
 * application build its hint windows from TbsSkinHintWindow and routes the application's
 * OnShowHint to the component's own handler. ActivateHint looks the active component up again on
 * each call. It sizes the window from the measured text and, when the skin has a usable window
 * picture, from that picture's margins, then sets layering, region and position; Paint draws the
 * same frame and text into a bitmap. The component can also show text on demand: ActivateHintText
 * and one timer wait the hint pause, show the hint below the cursor's visible shape, then hide it
 * after the hide pause.
 */
#include "skin/engine/form/skinhint.h"

#include <algorithm>
#include <vector>

#include "platform/gui/text.h"
#include "platform/gui/win_paint.h"
#include "skin/engine/data/skinimage.h"

namespace {

// The component whose handler the application's OnShowHint calls.
TbsSkinHint* gHintHookOwner = nullptr;

// Returns null for a missing skin, an index outside ActivePictures (including -1) or an empty
// bitmap, so callers test one pointer for "no usable picture".
TBitmap* PictureAt(TbsSkinData* Skin, int32_t Index) {
  if (Skin == nullptr || Index < 0 || Index >= int32_t(Skin->ActivePictures.size())) return nullptr;
  TBitmap* b = Skin->ActivePictures[size_t(Index)].get();
  return b->Empty() ? nullptr : b;
}

// The 1-bit rows of a mask, top row first, each padded to 32 bits.
std::vector<uint8_t> MaskRows(HBITMAP Mask, int32_t& Width, int32_t& Height, int32_t& Stride) {
  BITMAP bm{};
  // Only 1-bit bitmaps are read; any other format, or a failed GetObject, gives an empty vector,
  // which the caller takes as no mask.
  if (GetObject(Mask, sizeof(bm), &bm) == 0 || bm.bmBitsPixel != 1) return {};
  Width = bm.bmWidth;
  Height = bm.bmHeight;
  // Rows are padded to 32 bits: a width of 32 gives 4 bytes, a width of 33 gives 8.
  Stride = ((Width + 31) / 32) * 4;
  std::vector<uint8_t> bottomUp(size_t(Stride) * size_t(Height));
  // The header is followed by room for the two palette entries of a 1-bit DIB, which GetDIBits
  // fills in.
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD));
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi->bmiHeader.biWidth = Width;
  // A positive height asks for bottom-up rows, which the loop below turns top-down.
  bi->bmiHeader.biHeight = Height;
  bi->bmiHeader.biPlanes = 1;
  bi->bmiHeader.biBitCount = 1;
  HDC dc = CreateCompatibleDC(nullptr);
  const int32_t lines = GetDIBits(dc, Mask, 0, uint32_t(Height), bottomUp.data(), bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  // A partial read counts as failure.
  if (lines != Height) return {};
  std::vector<uint8_t> rows(bottomUp.size());
  for (int32_t y = 0; y < Height; ++y)
    std::copy_n(&bottomUp[size_t(Height - 1 - y) * size_t(Stride)], Stride, &rows[size_t(y) * size_t(Stride)]);
  return rows;
}

// The lowest row in [From, To) with a byte other than Skip, or -1.
int32_t LowestRow(const std::vector<uint8_t>& Rows, int32_t Stride, int32_t From, int32_t To, uint8_t Skip) {
  // Scans upward from To - 1, so the first match is the lowest row; Skip is the byte of a row that
  // shows nothing, such as 0xFF in an AND mask.
  for (int32_t y = To - 1; y >= From; --y)
    for (int32_t i = 0; i < Stride; ++i)
      if (Rows[size_t(y) * size_t(Stride) + size_t(i)] != Skip) return y;
  return -1;
}

}  // namespace

// Returns how far below the hot spot the current cursor's drawn pixels reach, read from its mask,
// or the system cursor height when the cursor or its mask can't be read.
int32_t CursorHeightBelowHotSpot() {
  int32_t result = GetSystemMetrics(SM_CYCURSOR);
  ICONINFO info{};
  HCURSOR cursor = GetCursor();
  if (cursor == nullptr || !GetIconInfo(cursor, &info)) return result;
  int32_t w = 0, h = 0, stride = 0;
  const std::vector<uint8_t> rows =
      info.hbmMask != nullptr ? MaskRows(info.hbmMask, w, h, stride) : std::vector<uint8_t>{};
  if (!rows.empty() && w > 0) {
    // A monochrome cursor has no color bitmap and stacks its AND mask over its XOR mask in one
    // bitmap twice as tall as wide; the AND part is capped at w rows, so a 32x64 mask gives
    // andRows 32.
    const bool doubled = info.hbmColor == nullptr && h >= 2 * w;
    const int32_t andRows = std::min(doubled ? h / 2 : h, w);
    // The lowest AND row with a cleared bit, that is a pixel drawn rather than showing the screen.
    int32_t row = LowestRow(rows, stride, 0, andRows, 0xFF);
    // A cursor drawn only by inverting the screen has an all-0xFF AND half; its shape is then the
    // lowest XOR row with a set bit, shifted back to AND-half row numbers.
    if (row < 0 && doubled) {
      row = LowestRow(rows, stride, h / 2, std::min(h, h / 2 + w), 0x00);
      if (row >= 0) row -= h / 2;
    }
    // A lowest drawn row of 18 with yHotspot 2 gives 16.
    if (row >= 0) result = row - int32_t(info.yHotspot);
  }
  // GetIconInfo hands over both bitmaps, so every path after it succeeds deletes them here.
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  return result;
}

// Returns the first active TbsSkinHint among the main form's components, or null without an
// application or main form; the hint window calls this on each ActivateHint and Paint.
TbsSkinHint* FindActiveSkinHint() {
  TCustomForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  if (main == nullptr) return nullptr;
  for (int32_t i = 0; i < main->ComponentCount(); ++i)
    if (auto* h = dynamic_cast<TbsSkinHint*>(main->Components(i)); h != nullptr && h->Active()) return h;
  return nullptr;
}

// ---- TbsSkinHintWindow -------------------------------------------------------------------------

TbsSkinHintWindow::TbsSkinHintWindow(TComponent* AOwner) : THintWindow(AOwner) {}

TbsSkinHintWindow::~TbsSkinHintWindow() = default;

// Drops the standard border, since Paint draws its own frame in both the skinned and the plain
// case, and asks for the class drop shadow.
void TbsSkinHintWindow::CreateParams(TCreateParams& Params) {
  THintWindow::CreateParams(Params);
  Params.Style &= ~uint32_t(WS_BORDER);
  Params.WindowClass.style |= CS_DROPSHADOW;
}

void TbsSkinHintWindow::Dispatch(TMessage& Message) {
  // Non-client painting is skipped and erasing is reported as done, because Paint covers the whole
  // window from one bitmap and an erase first would flash the background.
  if (Message.Msg == WM_NCPAINT) return;
  if (Message.Msg == WM_ERASEBKGND) {
    Message.Result = 1;
    return;
  }
  THintWindow::Dispatch(Message);
}

// Null whenever ActivateHint found no usable skin picture, which is how the other methods choose
// the plain path.
const TbsDataSkinHintWindow* TbsSkinHintWindow::HintData() const {
  return FHintSkinData != nullptr ? &FHintSkinData->HintWindowData : nullptr;
}

TBitmap* TbsSkinHintWindow::WindowPicture() const {
  const TbsDataSkinHintWindow* d = HintData();
  return d != nullptr ? PictureAt(FHintSkinData, d->WindowPictureIndex) : nullptr;
}

// Skin font name, height and style are used only when the window is skinned and the component's
// UseSkinFont is set, otherwise the component's default font; the charset comes from the skin's
// resource strings when present.
void TbsSkinHintWindow::PrepareFont(TCanvas* C) {
  const TbsDataSkinHintWindow* d = HintData();
  if (d != nullptr && FSettingsHint->UseSkinFont) {
    C->Font()->SetHeight(d->FontHeight);
    C->Font()->SetName(d->FontName);
    C->Font()->SetStyle(d->FontStyle);
  } else {
    C->Font()->Assign(FSettingsHint->DefaultFont());
  }
  TbsSkinData* skin = FSettingsHint->SkinData();
  if (skin != nullptr && skin->ResourceStrData() != nullptr)
    C->Font()->SetCharset(TFontCharset(skin->ResourceStrData()->CharSet()));
  else
    C->Font()->SetCharset(FSettingsHint->DefaultFont()->Charset());
}

// The text block in the hint's font: lines break at line breaks only.
TRect TbsSkinHintWindow::MeasureText(const String& Text) {
  // The 1x1 bitmap only supplies a device context carrying the hint font.
  TBitmap b;
  b.SetSize(1, 1);
  PrepareFont(b.Canvas());
  String t = Text;
  TRect m{0, 0, 0, 0};
  // DT_CALCRECT without DT_WORDBREAK widens the empty rect to the longest line and the height of
  // all lines.
  DrawText(b.Canvas()->Handle(), t, &m, DT_CALCRECT | DT_LEFT | DT_NOPREFIX);
  return m;
}

void TbsSkinHintWindow::ActivateHint(TRect Rect, const String& AHint) {
  // Without an active component the window stays hidden.
  FSettingsHint = FindActiveSkinHint();
  if (FSettingsHint == nullptr) return;
  TbsSkinData* skin = FSettingsHint->SkinData();
  // The skin is used only when it is loaded, names a window picture and that picture exists;
  // otherwise FHintSkinData stays null and the plain layout follows.
  FHintSkinData = skin != nullptr && !skin->Empty && skin->HintWindowData.WindowPictureIndex != -1 ? skin : nullptr;
  if (WindowPicture() == nullptr) FHintSkinData = nullptr;
  SetCaption(AHint);
  const TRect m = MeasureText(AHint);
  // Plain layout: two pixels on each side of the text, matching Paint's text at (2, 2).
  int32_t w = m.Width() + 4, h = m.Height() + 4;
  if (TBitmap* p = WindowPicture()) {
    const TbsDataSkinHintWindow& d = *HintData();
    const TRect& c = d.ClientRect;
    const int32_t pw = p->Width(), ph = p->Height();
    // A 60x30 picture with ClientRect {8, 6, 52, 24} and 100x16 text gives w = max(116, 60) = 116,
    // h = max(28, 30) = 30 and FClientArea {8, 6, 108, 24}.
    w = std::max(m.Width() + c.Left + (pw - c.Right), pw);
    h = std::max(m.Height() + c.Top + (ph - c.Bottom), ph);
    FClientArea = TRect{c.Left, c.Top, w - (pw - c.Right), h - (ph - c.Bottom)};
    FFrameLT = d.LeftTopPoint;
    // Right-hand corners move by w - pw and bottom corners by h - ph, keeping their distance from
    // the picture's right and bottom edges while the middle stretches.
    FFrameRT = TPoint{w - pw + d.RightTopPoint.X, d.RightTopPoint.Y};
    FFrameLB = TPoint{d.LeftBottomPoint.X, d.LeftBottomPoint.Y + h - ph};
    FFrameRB = TPoint{w - pw + d.RightBottomPoint.X, d.RightBottomPoint.Y + h - ph};
  }
  // Only Rect's top-left corner is used; the size comes from text and picture.
  TRect r{Rect.Left, Rect.Top, Rect.Left + w, Rect.Top + h};
  // Past the right or bottom screen edge the hint flips to the other side of the point: Left 1270
  // becomes 1270 - w - 2.
  if (r.Right > GetSystemMetrics(SM_CXSCREEN)) OffsetRect(r, -(w + 2), 0);
  if (r.Bottom > GetSystemMetrics(SM_CYSCREEN)) OffsetRect(r, 0, -(h + 2));
  SetBoundsRect(r);
  // Region and layering come after the bounds, and the region is built for the new w and h.
  ApplyLayered();
  ApplyRegion(w, h);
  // Shown topmost without taking focus; SWP_NOSIZE keeps the bounds set above.
  SetWindowPos(Handle(), HWND_TOPMOST, r.Left, r.Top, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOSIZE);
  SetVisible(true);
  Invalidate();
}

// Window styles change only when the component's AlphaBlend differs from the last applied state,
// and the alpha only when its value changed.
void TbsSkinHintWindow::ApplyLayered() {
  const bool on = FSettingsHint->AlphaBlend;
  if (on != FLayeredOn) {
    const intptr_t ex = GetWindowLong(Handle(), GWL_EXSTYLE);
    SetWindowLong(Handle(), GWL_EXSTYLE, on ? (ex | WS_EX_LAYERED) : (ex & ~intptr_t(WS_EX_LAYERED)));
    FLayeredOn = on;
    // A newly layered window then gets its alpha set below whenever AlphaBlendValue is not 0.
    if (on) FAppliedAlpha = 0;
  }
  if (on && FSettingsHint->AlphaBlendValue != FAppliedAlpha) {
    SetLayeredWindowAttributes(Handle(), 0, FSettingsHint->AlphaBlendValue, LWA_ALPHA);
    FAppliedAlpha = FSettingsHint->AlphaBlendValue;
  }
}

// The window owns the region it is given and frees the previous one.
void TbsSkinHintWindow::ApplyRegion(int32_t W, int32_t H) {
  const TbsDataSkinHintWindow* d = HintData();
  TBitmap* mask = d != nullptr ? PictureAt(FHintSkinData, d->MaskPictureIndex) : nullptr;
  // Without a mask picture any earlier region is removed and the window is rectangular again.
  if (mask == nullptr) {
    if (FWindowRegion != nullptr) SetWindowRgn(Handle(), nullptr, false);
    FWindowRegion = nullptr;
    return;
  }
  HRGN rgn = nullptr;
  // The mask is stretched with the same corner points and client area that ActivateHint computed,
  // so this must run after them.
  RegionFromSkinMask(rgn, d->LeftTopPoint, d->RightTopPoint, d->LeftBottomPoint, d->RightBottomPoint, d->ClientRect,
                     FFrameLT, FFrameRT, FFrameLB, FFrameRB, FClientArea, mask, W, H);
  SetWindowRgn(Handle(), rgn, false);
  FWindowRegion = rgn;
}

void TbsSkinHintWindow::Paint() {
  // Nothing is drawn once the component that set up the hint is gone or another one is active.
  if (FSettingsHint == nullptr || FindActiveSkinHint() != FSettingsHint) return;
  const int32_t w = Width(), h = Height();
  TBitmap b;
  b.SetSize(w, h);
  TCanvas* c = b.Canvas();
  String text = Caption();
  // The picture is looked up again: a skin change may have replaced it.
  TBitmap* p = FHintSkinData == FSettingsHint->SkinData() ? WindowPicture() : nullptr;
  if (p != nullptr) {
    const TbsDataSkinHintWindow& d = *HintData();
    BuildWindowSkinImage(d.LeftTopPoint, d.RightTopPoint, d.LeftBottomPoint, d.RightBottomPoint, d.ClientRect, FFrameLT,
                         FFrameRT, FFrameLB, FFrameRB, FClientArea, &b, p, TRect{0, 0, p->Width(), p->Height()}, w, h,
                         true, d.LeftStretch, d.TopStretch, d.RightStretch, d.BottomStretch, d.StretchEffect,
                         d.StretchType);
    PrepareFont(c);
    c->Font()->SetColor(d.FontColor);
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    const TRect m = MeasureText(text);
    // Centres the measured text in the client area: client area 100 wide at Left 8 with text 60
    // wide gives x = 8 + 50 - 30 = 28.
    const int32_t x = FClientArea.Left + FClientArea.Width() / 2 - m.Width() / 2;
    const int32_t y = FClientArea.Top + FClientArea.Height() / 2 - m.Height() / 2;
    TRect r{x, y, x + m.Width(), y + m.Height()};
    DrawText(c->Handle(), text, &r, DT_LEFT | DT_NOPREFIX);
  } else {
    // Plain hint: info colours, a one-pixel frame and the text two pixels in.
    c->Brush()->SetColor(clInfoBk);
    c->FillRect(TRect{0, 0, w, h});
    c->Brush()->SetColor(clBtnShadow);
    c->FrameRect(TRect{0, 0, w, h});
    c->Font()->Assign(FSettingsHint->DefaultFont());
    c->Font()->SetColor(clInfoText);
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    TRect r{2, 2, w - 2, h - 2};
    DrawText(c->Handle(), text, &r, DT_LEFT | DT_NOPREFIX);
  }
  Canvas()->Draw(0, 0, &b);
}

// ---- TbsSkinHint -----------------------------------------------------------------------------------

TbsSkinHint::TbsSkinHint(TComponent* AOwner) : TComponent(AOwner) {
  // The component always has its own window for ActivateHintText; at design time or without an
  // application nothing else is set up.
  FOwnHintWindow = new TbsSkinHintWindow(this);
  if (ComponentState().Contains(TComponentStateItem::csDesigning) || Application == nullptr) return;
  // From here on the application creates its hint windows as TbsSkinHintWindow.
  Application->SetHintWindowClass([](TComponent* Owner) { return new TbsSkinHintWindow(Owner); });
  // The application makes its hint window again with the new class.
  const bool show = Application->ShowHint();
  Application->SetShowHint(!show);
  Application->SetShowHint(show);
  HookApplication();
  Application->SetHintShortPause(100);
}

// The application's OnShowHint must not call a component that is gone.
TbsSkinHint::~TbsSkinHint() {
  StopTimer();
  // Only the component that installed the hook removes it; a later component may have hooked
  // since.
  if (gHintHookOwner != this) return;
  gHintHookOwner = nullptr;
  if (Application != nullptr) Application->OnShowHint = nullptr;
}

void TbsSkinHint::HookApplication() {
  // Recorded so the destructor can tell whether the application's handler still points at this
  // component.
  gHintHookOwner = this;
  // The handler may free the component, and this hook with it.
  Application->OnShowHint = [this](String& HintStr, bool& CanShow, THintInfo& HintInfo) {
    FireEvent(OnShowHint, HintStr, CanShow, HintInfo);
  };
}

void TbsSkinHint::SetActive(bool Value) {
  FActive = Value;
  // Switching off only clears the flag.
  if (!Value) return;
  TCustomForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  // Switching on deactivates every other active TbsSkinHint on the main form, so
  // FindActiveSkinHint returns this one, and takes over the application's OnShowHint.
  if (main != nullptr)
    for (int32_t i = 0; i < main->ComponentCount(); ++i)
      if (auto* h = dynamic_cast<TbsSkinHint*>(main->Components(i)); h != nullptr && h != this && h->Active())
        h->SetActive(false);
  if (!ComponentState().Contains(TComponentStateItem::csDesigning) && Application != nullptr) HookApplication();
}

void TbsSkinHint::SetSkinData(TbsSkinData* Value) {
  // FreeNotification makes Notification clear FSkinData when that skin data is freed.
  FSkinData = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TbsSkinHint::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FSkinData) FSkinData = nullptr;
}

void TbsSkinHint::StopTimer() {
  // FShowing false puts the timer back in its pause phase, where the next tick shows rather than
  // hides.
  if (FHintTimer) FHintTimer->SetEnabled(false);
  FShowing = false;
}

// One timer, never replaced while it runs: first the pause, then the time
// the hint stays.
void TbsSkinHint::ActivateHintText(const String& Text) {
  StopTimer();
  // A new call replaces the text and restarts the pause, so only the last text of a quick series
  // is shown.
  FPendingHintText = Text;
  if (!FHintTimer) {
    FHintTimer = std::make_unique<TTimer>(nullptr);
    FHintTimer->SetEnabled(false);
    // Each tick checks FShowing: hide when shown, otherwise show the pending text.
    FHintTimer->SetOnTimer([this](TObject*) { FShowing ? HideHint() : ShowPending(); });
  }
  // Intervals are at least 1 ms, so a pause of 0 still waits one tick.
  FHintTimer->SetInterval(uint32_t(std::max(1, Application->HintPause())));
  FHintTimer->SetEnabled(true);
}

void TbsSkinHint::ShowPending() {
  TPoint p;
  GetCursorPos(&p);
  // Moves the point below the cursor's drawn pixels so the hint doesn't cover the cursor.
  p.Y += CursorHeightBelowHotSpot();
  FOwnHintWindow->ActivateHint(TRect{p.X, p.Y, p.X, p.Y}, FPendingHintText);
  FShowing = true;
  // The same timer now counts the hide pause.
  FHintTimer->SetEnabled(false);
  FHintTimer->SetInterval(uint32_t(std::max(1, Application->HintHidePause())));
  FHintTimer->SetEnabled(true);
}

void TbsSkinHint::HideHint() {
  // Stopping the timer also cancels a text still waiting for its pause.
  StopTimer();
  if (FOwnHintWindow->HandleAllocated() && FOwnHintWindow->Visible()) {
    FOwnHintWindow->SetVisible(false);
    SetWindowPos(FOwnHintWindow->Handle(), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOMOVE);
  }
}
