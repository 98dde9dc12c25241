// TbsSkinCustomEdit: description, frame geometry, frame and text-area
// painting, the edit button and the hot colours.
#include <algorithm>

#include "platform/gui/dcscope.h"
#include "platform/gui/gdi.h"
#include "platform/gui/text.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/drawframe.h"
#include "platform/vcl/messages.h"
#include "skin/controls/arrowbuttons.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/controls/skinedit.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/data/skinmessages.h"

namespace {

// Hit codes of the edit's non-client parts (the window system's horizontal
// and vertical scroll bar codes, which it has no bars for).
constexpr LRESULT kHitButton = 6;
// WMNCHitTest returns this code for any window point outside both the button and the text
// rectangle; the non-client mouse handlers act only on kHitButton, so a frame hit goes on to the
// default handling.
constexpr LRESULT kHitFrame = 7;

// Shifts R sideways and keeps its size, e.g. {10, 0, 20, 5} moved by 30 becomes {40, 0, 50, 5}.
TRect MoveRight(const TRect& R, int32_t DX) { return TRect{R.Left + DX, R.Top, R.Right + DX, R.Bottom}; }

// Draws B onto DC at (0, 0).
void DrawBitmapTo(HDC DC, TBitmap* B) {
  TCanvas C;
  // The canvas only borrows DC and lets go of it before going out of scope; the caller still owns
  // and releases DC.
  C.SetHandle(DC);
  C.Draw(0, 0, B);
  C.SetHandle(nullptr);
}

// What the edit shows of Text: with a password character, that character once
// per character of the text.
String ShownText(const String& Text, char32_t Mask) {
  // Without a password character the text is shown as it is.
  if (Mask == 0) return Text;
  String shown;
  for (char c : Text)
    if ((uint8_t(c) & 0xC0) != 0x80) AppendUTF8(shown, Mask);
  return shown;
}

}  // namespace

TbsSkinCustomEdit::TbsSkinCustomEdit(TComponent* AOwner)
    : TbsCustomEdit(AOwner), FDefaultFont(CreateSkinDefaultFont()) {
  // FTransparentText makes the base's colour handling draw text with a transparent background and
  // a null brush, so the text lands on the picture that WMEraseBkgnd paints first.
  Font()->Assign(FDefaultFont.get());
  SetAutoSize(false);
  SetBorderStyle(TBorderStyle::bsNone);
  FTransparentText = true;
  // The starting height of 20 goes through this class's SetBounds, which can replace it with
  // CalcHeight.
  SetBounds(Left(), Top(), Width(), 20);
  // The handler captures this; the destructor clears it so a change to the default font can no
  // longer reach the edit while it is being destroyed.
  FDefaultFont->OnChange = [this](TObject*) { DefaultFontChanged(); };
}

TbsSkinCustomEdit::~TbsSkinCustomEdit() { FDefaultFont->OnChange = nullptr; }

void TbsSkinCustomEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TbsCustomEdit::Notification(AComponent, Operation);
  // Forgets the skin data when that component goes away, so later painting never follows a freed
  // pointer.
  if (Operation == TOperation::opRemove && AComponent == FSkinData) FSkinData = nullptr;
}

void TbsSkinCustomEdit::Loaded() {
  TbsCustomEdit::Loaded();
  if (FSkinData != nullptr && FSkinData->ResourceStrData() != nullptr)
    Font()->SetCharset(FSkinData->ResourceStrData()->CharSet());
}

void TbsSkinCustomEdit::CreateParams(TCreateParams& Params) {
  TbsCustomEdit::CreateParams(Params);
  // The base sets WS_EX_TRANSPARENT because FTransparentText is on; here the window stays opaque
  // and paints its own text background in WMEraseBkgnd.
  Params.ExStyle &= ~WS_EX_TRANSPARENT;
  Params.Style &= ~WS_BORDER;
  // Alignment is a window style, taken only when the window is created; SetAlignment therefore
  // re-creates the window.
  if (FAlignment == TAlignment::taRightJustify)
    Params.Style |= ES_RIGHT;
  else if (FAlignment == TAlignment::taCenter)
    Params.Style |= ES_CENTER;
}

void TbsSkinCustomEdit::Invalidate() {
  // Unlike the base, only the edit's own window is redrawn, with an erase, so WMEraseBkgnd
  // repaints the skinned text background.
  if (Parent() != nullptr && HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE);
}

// ---- Properties ---------------------------------------------------------------------------

void TbsSkinCustomEdit::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkinData, Value);
  // The skin is applied only once its data is ready and never in the designer.
  if (SkinDataReady(Value) && !ComponentState().Contains(TComponentStateItem::csDesigning)) ChangeSkinData();
}

void TbsSkinCustomEdit::SetDefaultColor(TColor Value) {
  FDefaultColor = Value;
  Invalidate();
}

void TbsSkinCustomEdit::SetUseSkinFont(bool Value) {
  FUseSkinFont = Value;
  if (FSkinData != nullptr) ChangeSkinData();
}

void TbsSkinCustomEdit::SetAlignment(TAlignment Value) {
  // An unchanged value skips the costly window re-creation.
  if (FAlignment == Value) return;
  FAlignment = Value;
  RecreateWnd();
}

void TbsSkinCustomEdit::SetShowEditButton(bool Value) {
  FShowEditButton = Value;
  if (!HandleAllocated()) return;
  // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again, so the client area shrinks or
  // grows for the button before the frame is repainted.
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  RepaintFrame();
}

void TbsSkinCustomEdit::DefaultFontChanged() {
  // With a skin description the font comes from ChangeSkinData; the default font is copied only in
  // the plain look.
  if (FIndex != -1) return;
  Font()->Assign(FDefaultFont.get());
}

// ---- Description and geometry --------------------------------------------------------------

void TbsSkinCustomEdit::GetSkinData() {
  // The description is looked up again on every call (sizing, frame sizing, painting); a missing
  // name or a description that is not an edit leaves FIndex at -1 and the plain look.
  FIndex = SkinDescriptionIndex(FSkinData, FSkinDataName);
  auto* D = FIndex == -1 ? nullptr
                         : dynamic_cast<TbsDataSkinEditControl*>(FSkinData->ControlDescriptions[size_t(FIndex)].get());
  if (D == nullptr) {
    FIndex = -1;
    FEditPicture = nullptr;
    return;
  }
  FEditPicture = SkinActivePicture(FSkinData, D->PictureIndex);
  FSkinRect = D->SkinRect;
  FSkinClientRect = D->ClientRect;
  // A null active rectangle falls back to the normal one, so hot and focused states simply repeat
  // the normal picture.
  FActiveSkinRect = IsNullRect(D->ActiveSkinRect) ? D->SkinRect : D->ActiveSkinRect;
  FLeftCapWidth = D->LeftTopPoint.X;
  // Cap widths in skin pixels: a 100-wide skin rect with RightTopPoint.X = 90 gives a right cap of
  // 10.
  FRightCapWidth = RectWidth(D->SkinRect) - D->RightTopPoint.X;
  FSkinFontName = D->FontName;
  FSkinFontStyle = D->FontStyle;
  FSkinFontHeight = D->FontHeight;
  FSkinFontColor = D->FontColor;
  FSkinDisabledFontColor = D->DisabledFontColor;
  FSkinActiveFontColor = D->ActiveFontColor;
  FButtonRect = D->ButtonRect;
  FActiveButtonRect = D->ActiveButtonRect;
  // Without its own pressed picture the button shows the hot one when pressed.
  FDownButtonRect = IsNullRect(D->DownButtonRect) ? D->ActiveButtonRect : D->DownButtonRect;
  FUnEnabledButtonRect = D->UnEnabledButtonRect;
  FStretchEffect = D->StretchEffect;
}

void TbsSkinCustomEdit::CalcRects() {
  // All results are in window coordinates (frame included).
  const int32_t W = Width(), H = Height();
  if (FIndex == -1) {
    // Plain look: the button is a square of the full height at the right edge, e.g. W = 100, H =
    // 20 gives {80, 0, 100, 20} and text {2, 2, 78, 18}; without a button the rectangle has zero
    // width at W.
    FEditButtonRect = FShowEditButton ? TRect{W - H, 0, W, H} : TRect{W, 0, W, H};
    FTextRect = TRect{2, 2, FEditButtonRect.Left - 2, H - 2};
    return;
  }
  const int32_t SW = RectWidth(FSkinRect), SH = RectHeight(FSkinRect);
  FTextRect = FSkinClientRect;
  // The text area takes all the width beyond the skin picture's own width.
  FTextRect.Right += W - SW;
  FEditButtonRect = FButtonRect;
  // A button that begins inside the right cap follows the right edge: with SW = 60 and a 10-pixel
  // cap, a button at 52 moves by W - 60.
  if (FEditButtonRect.Left >= SW - FRightCapWidth) FEditButtonRect = MoveRight(FEditButtonRect, W - SW);
  if (!FUseSkinFont) {
    // Only without the skin font can the height differ from the skin's, so only then do the text
    // and button grow downwards.
    FTextRect.Bottom += H - SH;
    FEditButtonRect.Bottom += H - SH;
  }
}

int32_t TbsSkinCustomEdit::CalcHeight() {
  // Worked cases: skin font gives the skin height; plain gives font height + 4 for the 2-pixel
  // frame; skin without skin font, for a 24-high skin whose client is 16 high and a 13-pixel font,
  // gives 13 + 8 = 21.
  if (FIndex != -1 && FUseSkinFont) return RectHeight(FSkinRect);
  const int32_t text = StdFontHeight(Font()->Handle());
  if (FIndex == -1) return text + 4;
  return text + RectHeight(FSkinRect) - RectHeight(FSkinClientRect);
}

void TbsSkinCustomEdit::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  if (AWidth != Width() || AHeight != Height()) {
    GetSkinData();
    // The condition equals !(FIndex == -1 && FUseSkinFont): the height is forced in every case but
    // the plain look with the skin font, and only when the size really changes.
    if ((FIndex != -1 && FUseSkinFont) || !FUseSkinFont) AHeight = CalcHeight();
  }
  if (Align() != TAlign::alNone) CentreOnToolBar(this, ATop, AHeight);
  // OnResize may free the edit.
  if (!Survives([&] { TbsCustomEdit::SetBounds(ALeft, ATop, AWidth, AHeight); })) return;
  CalcRects();
  Invalidate();
  RepaintFrame();
}

void TbsSkinCustomEdit::ChangeSkinData() {
  GetSkinData();
  if (FIndex == -1) {
    Font()->Assign(FDefaultFont.get());
    if (FDefaultWidth > 0) SetWidth(FDefaultWidth);
    if (FDefaultHeight > 0) SetHeight(FDefaultHeight);
  } else if (FUseSkinFont) {
    Font()->SetName(FSkinFontName);
    Font()->SetStyle(FSkinFontStyle);
    // The height is set through SetBounds, which forces the skin height; the font height follows
    // the skin's value.
    SetHeight(RectHeight(FSkinRect));
    Font()->SetHeight(FSkinFontHeight);
  } else {
    Font()->Assign(FDefaultFont.get());
  }
  if (FSkinData != nullptr && FSkinData->ResourceStrData() != nullptr)
    Font()->SetCharset(FSkinData->ResourceStrData()->CharSet());
  else
    Font()->SetCharset(FDefaultFont->Charset());
  // The new window takes the font, charset and alignment settled above.
  RecreateWnd();
  // The colour is chosen after re-creation, as the focus state asked for depends on the new
  // window.
  if (FIndex == -1)
    Font()->SetColor(FDefaultFont->Color());
  else
    ApplyFontColor(HandleAllocated() && Focused());
  // Without the skin font the height follows the font just set.
  if (!FUseSkinFont) SetHeight(CalcHeight());
  CalcRects();
  RepaintFrame();
}

// A read-only edit writes in its default font's colour, on its default colour
// (PaintTextBackground), whatever the skin's field colours.
void TbsSkinCustomEdit::ApplyFontColor(bool Active) {
  if (ReadOnly()) return Font()->SetColor(FDefaultFont->Color());
  Font()->SetColor(Active ? FSkinActiveFontColor : FSkinFontColor);
}

void TbsSkinCustomEdit::RepaintFrame() {
  // Sent, not posted, so the frame is repainted before this returns; nothing happens without a
  // window.
  if (HandleAllocated()) SendMessage(Handle(), WM_NCPAINT, 0, 0);
}

// ---- Messages --------------------------------------------------------------------------------

void TbsSkinCustomEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      // After a size change the rectangles are recomputed, unless the base's handling freed the
      // edit.
      if (!Survives([&] { TbsCustomEdit::Dispatch(Message); })) break;
      CalcRects();
      RepaintFrame();
      break;
    case WM_PAINT: WMPaint(Message); break;
    case WM_ERASEBKGND: WMEraseBkgnd(Message); break;
    case WM_NCCALCSIZE: WMNCCalcSize(Message); break;
    case WM_NCPAINT: WMNCPaint(Message); break;
    case WM_SKIN_PAINTFRAME: WMSkinPaintFrame(Message); break;
    case WM_NCHITTEST: WMNCHitTest(Message); break;
    case WM_NCMOUSEMOVE: WMNCMouseMove(Message); break;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: WMNCLButtonDown(Message); break;
    case WM_NCLBUTTONUP: WMNCLButtonUp(Message); break;
    case WM_MOUSEMOVE:
      // A move over the text area means the pointer has left the non-client button, so its hot
      // look is dropped.
      if (FEditButtonHot) {
        FEditButtonHot = false;
        RepaintFrame();
      }
      TbsCustomEdit::Dispatch(Message);
      break;
    case WM_SETFOCUS: WMFocus(Message, true); break;
    case WM_KILLFOCUS: WMFocus(Message, false); break;
    case CM_MOUSEENTER: CMMouse(Message, true); break;
    case CM_MOUSELEAVE: CMMouse(Message, false); break;
    case CM_ENABLEDCHANGED:
      TbsCustomEdit::Dispatch(Message);
      // The repaint lets WMPaint switch between the base's drawing and PaintDisabledText.
      Invalidate();
      break;
    case CM_FONTCHANGED: CMFontChanged(Message); break;
    default: TbsCustomEdit::Dispatch(Message); break;
  }
}

void TbsSkinCustomEdit::WMNCCalcSize(TMessage& Message) {
  auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam);
  // With a nonzero WParam the first rectangle of NCCALCSIZE_PARAMS is the one to shrink; otherwise
  // LParam points at a plain rectangle.
  TRect* r = Message.WParam != 0 ? &params->rgrc[0] : reinterpret_cast<TRect*>(Message.LParam);
  GetSkinData();
  if (FIndex == -1) {
    // Plain look: 2 pixels of frame each side, and a button as wide as the window rect is high.
    const int32_t button = FShowEditButton ? r->Height() : 0;
    *r = TRect{r->Left + 2, r->Top + 2, r->Right - 2 - button, r->Bottom - 2};
  } else {
    // Skin look: the insets are the skin picture's margins around its client rect, e.g. SW = 60
    // with client right 52 leaves 8 on the right.
    const int32_t SW = RectWidth(FSkinRect), SH = RectHeight(FSkinRect);
    *r = TRect{r->Left + FSkinClientRect.Left, r->Top + FSkinClientRect.Top, r->Right - (SW - FSkinClientRect.Right),
               r->Bottom - (SH - FSkinClientRect.Bottom)};
  }
  // A window smaller than the frame gets an empty client area rather than an inverted one.
  if (r->Right < r->Left) r->Right = r->Left;
  if (r->Bottom < r->Top) r->Bottom = r->Top;
  Message.Result = 0;
}

void TbsSkinCustomEdit::WMNCPaint(TMessage& Message) {
  // The whole-window DC is used, so the frame is painted without regard to any update region in
  // WParam.
  HDC dc = GetWindowDC(Handle());
  PaintFrame(dc);
  ReleaseDC(Handle(), dc);
  Message.Result = 0;
}

void TbsSkinCustomEdit::WMSkinPaintFrame(TMessage& Message) {
  // Only a request carrying bsSkinPaintAnswer is answered, by painting the frame into the given DC
  // and returning the same value.
  if (Message.LParam != bsSkinPaintAnswer) return TbsCustomEdit::Dispatch(Message);
  PaintFrame(reinterpret_cast<HDC>(Message.WParam));
  Message.Result = bsSkinPaintAnswer;
}

bool TbsSkinCustomEdit::ButtonActive() const {
  return FShowEditButton && !ComponentState().Contains(TComponentStateItem::csDesigning);
}

void TbsSkinCustomEdit::WMNCHitTest(TMessage& Message) {
  if (!ButtonActive()) return TbsCustomEdit::Dispatch(Message);
  // Client coordinates plus the client's inset give window coordinates, the space of
  // FEditButtonRect and FTextRect: in the plain look client (5, 5) becomes (7, 7).
  TPoint P = ScreenToClient(LParamToPoint(Message.LParam));
  const TPoint shift = FIndex == -1 ? TPoint{2, 2} : TPoint{FSkinClientRect.Left, FSkinClientRect.Top};
  P = TPoint{P.X + shift.X, P.Y + shift.Y};
  if (PtInRect(FEditButtonRect, P))
    Message.Result = kHitButton;
  else if (!PtInRect(FTextRect, P))
    Message.Result = kHitFrame;
  else
    TbsCustomEdit::Dispatch(Message);
}

void TbsSkinCustomEdit::WMNCMouseMove(TMessage& Message) {
  if (ButtonActive() && Message.WParam == WPARAM(kHitButton)) {
    // The hot flag guards the repaint, so it happens once per entry onto the button.
    if (!FEditButtonHot) {
      FEditButtonHot = true;
      RepaintFrame();
      Invalidate();
    }
    Message.Result = 0;
    return;
  }
  if (FEditButtonHot) {
    FEditButtonHot = false;
    RepaintFrame();
  }
  DefWndProc(Message);
}

void TbsSkinCustomEdit::WMNCLButtonDown(TMessage& Message) {
  // A double-click on the button presses it just as a single click does.
  if (!ButtonActive() || Message.WParam != WPARAM(kHitButton)) return TbsCustomEdit::Dispatch(Message);
  FEditButtonDown = true;
  RepaintFrame();
  Message.Result = 0;
}

void TbsSkinCustomEdit::WMNCLButtonUp(TMessage& Message) {
  if (!ButtonActive() || Message.WParam != WPARAM(kHitButton)) return TbsCustomEdit::Dispatch(Message);
  FEditButtonDown = false;
  RepaintFrame();
  Message.Result = 0;
  // The edit takes the focus first; if giving focus frees it, no click event is fired.
  if (!Focused() && CanFocus() && !Survives([this] { SetFocus(); })) return;
  FireEvent(OnEditButtonClick, this);
}

void TbsSkinCustomEdit::WMFocus(TMessage& Message, bool Gained) {
  // Focus changes alter colours only with a skin description.
  if (!Survives([&] { TbsCustomEdit::Dispatch(Message); }) || FIndex == -1) return;
  // While the pointer is inside, CMMouse already holds the active colour, so leaving the focus
  // then keeps it.
  if (!FMouseInside) ApplyFontColor(Gained);
  RepaintFrame();
  Invalidate();
}

// The base passes the news on to the parent, whose handler may free this edit.
void TbsSkinCustomEdit::CMMouse(TMessage& Message, bool Entered) {
  if (!Survives([&] { TbsCustomEdit::Dispatch(Message); })) return;
  FMouseInside = Entered;
  if (!Entered && (FEditButtonDown || FEditButtonHot)) {
    FEditButtonDown = FEditButtonHot = false;
    RepaintFrame();
  }
  // A focused edit keeps its active colour whatever the pointer does.
  if (FIndex != -1 && !Focused()) {
    ApplyFontColor(Entered);
    RepaintFrame();
    Invalidate();
  }
  FireEvent(Entered ? OnMouseEnter : OnMouseLeave, this);
}

void TbsSkinCustomEdit::CMFontChanged(TMessage& Message) {
  TbsCustomEdit::Dispatch(Message);
  // With the skin font the height is the skin's and the font is not the user's to size.
  if (FUseSkinFont) return;
  if (ComponentState().Contains(TComponentStateItem::csDesigning) &&
      ComponentState().Contains(TComponentStateItem::csLoading))
    return;
  GetSkinData();
  SetHeight(CalcHeight());
  // Only the plain look's client inset depends on the height, through the button width in
  // WMNCCalcSize.
  if (FIndex == -1) RecreateWnd();
}

// ---- Painting --------------------------------------------------------------------------------

void TbsSkinCustomEdit::PaintFrame(HDC DC) {
  GetSkinData();
  CalcRects();
  // The frame is built in a bitmap the size of the window; excluding the text rectangle from the
  // clip lets only the frame's pixels reach DC, and the saved DC state brings the clip back
  // afterwards.
  TBitmap B;
  B.SetPixelFormat(TPixelFormat::pf24bit);
  B.SetSize(Width(), Height());
  PaintFrameImage(&B);
  auto saved = SavedDCScope(DC);
  ExcludeClipRect(DC, FTextRect.Left, FTextRect.Top, FTextRect.Right, FTextRect.Bottom);
  DrawBitmapTo(DC, &B);
}

void TbsSkinCustomEdit::PaintFrameImage(TBitmap* B) {
  if (FIndex == -1 || FEditPicture == nullptr) return PaintPlainFrame(B);
  // The active picture is used while the pointer is inside or the edit has the focus.
  const bool active = FMouseInside || (HandleAllocated() && Focused());
  const TRect& src = active ? FActiveSkinRect : FSkinRect;
  if (FUseSkinFont) {
    // With the skin font only the width changes: the caps stay and the middle fills the width;
    // otherwise the picture is stretched both ways around its client rect.
    BuildHSkinImage(FLeftCapWidth, FRightCapWidth, B, FEditPicture, src, Width(), Height(), FStretchEffect);
    if (FShowEditButton) PaintSkinButton(B->Canvas());
    return;
  }
  BuildStretchedSkinImage(B, FEditPicture, src, FSkinClientRect, false);
  if (FShowEditButton) PaintStretchedButton(B->Canvas());
}

void TbsSkinCustomEdit::PaintPlainFrame(TBitmap* B) {
  TCanvas* C = B->Canvas();
  const int32_t W = Width(), H = Height();
  // The frame leaves out the button's width, which DrawPlainPartFrame fills.
  const TRect R{0, 0, W - (FShowEditButton ? RectWidth(FEditButtonRect) : 0), H};
  // Two 1-pixel rings, shadow outside and face inside, then the default colour within.
  C->Brush()->SetColor(clBtnShadow);
  C->FrameRect(R);
  C->Brush()->SetColor(clBtnFace);
  C->FrameRect(TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1});
  C->Brush()->SetColor(FDefaultColor);
  C->FillRect(TRect{R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2});
  if (FShowEditButton) DrawPlainPartFrame(C, FEditButtonRect, FEditButtonDown && FEditButtonHot, FEditButtonHot);
}

void TbsSkinCustomEdit::PaintSkinButton(TCanvas* C) {
  TRect src;
  // The normal button is already part of the frame picture, so only other states copy a picture; a
  // disabled picture wins when given, and pressed needs down and hot together, so a pressed button
  // with the pointer off it looks normal.
  if (!Enabled() && !IsNullRect(FUnEnabledButtonRect))
    src = FUnEnabledButtonRect;
  else if (FEditButtonDown && FEditButtonHot)
    src = FDownButtonRect;
  else if (FEditButtonHot)
    src = FActiveButtonRect;
  if (!IsNullRect(src)) C->CopyRect(FEditButtonRect, FEditPicture->Canvas(), src);
}

void TbsSkinCustomEdit::PaintStretchedButton(TCanvas* C) {
  DrawSkinEditButton(C, FSkinData, FEditButtonRect, FEditButtonDown && FEditButtonHot, FEditButtonHot, 0);
}

void TbsSkinCustomEdit::PaintTextBackground(HDC DC) {
  const int32_t w = FTextRect.Width(), h = FTextRect.Height();
  // A text area squeezed to nothing paints nothing.
  if (w <= 0 || h <= 0) return;
  TBitmap B;
  B.SetPixelFormat(TPixelFormat::pf24bit);
  B.SetSize(w, h);
  // A read-only edit is a display: its text stands on its default colour,
  // not on the skin's picture of a field to type into.
  if (FIndex == -1 || FEditPicture == nullptr || ReadOnly()) {
    B.Canvas()->Brush()->SetColor(FDefaultColor);
    B.Canvas()->FillRect(TRect{0, 0, w, h});
    return DrawBitmapTo(DC, &B);
  }
  const bool active = FMouseInside || (HandleAllocated() && Focused());
  const TRect& src = active ? FActiveSkinRect : FSkinRect;
  // The source is the client part of the chosen state's picture.
  const TRect part{src.Left + FSkinClientRect.Left, src.Top + FSkinClientRect.Top, src.Left + FSkinClientRect.Right,
                   src.Top + FSkinClientRect.Bottom};
  const int32_t SW = RectWidth(FSkinRect);
  // Only the parts of the caps inside the client rect are kept: a 10-pixel left cap with client
  // left 4 keeps 6, and client right 52 plus a 10-pixel right cap in a 60-wide skin keeps 2.
  const int32_t left = std::max(0, FLeftCapWidth - FSkinClientRect.Left);
  const int32_t right = std::max(0, FSkinClientRect.Right + FRightCapWidth - SW);
  if (FUseSkinFont) {
    BuildHSkinImage(left, right, &B, FEditPicture, part, w, h, FStretchEffect);
  } else {
    TBitmap sized;
    // Without the skin font the strip is built at the skin's height and then stretched to the text
    // area's height.
    BuildHSkinImage(left, right, &sized, FEditPicture, part, w, RectHeight(part), FStretchEffect);
    B.Canvas()->StretchDraw(TRect{0, 0, w, h}, &sized);
  }
  DrawBitmapTo(DC, &B);
}

void TbsSkinCustomEdit::WMEraseBkgnd(TMessage& Message) {
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  // The rectangles are brought up to date first, as the erase can come before any WM_SIZE.
  GetSkinData();
  CalcRects();
  PaintTextBackground(dc);
  // The text is painted at once on the same DC, over the fresh background, so no blank area shows
  // between erase and paint.
  SendMessage(Handle(), WM_PAINT, WPARAM(dc), 0);
  Message.Result = 1;
}

void TbsSkinCustomEdit::WMPaint(TMessage& Message) {
  // Enabled edits paint through the base; disabled ones draw their text here in the disabled
  // colour.
  if (Enabled()) return TbsCustomEdit::Dispatch(Message);
  PAINTSTRUCT ps;
  // A DC in WParam, as WMEraseBkgnd passes, is used as it is; only without one does BeginPaint and
  // EndPaint bracket the drawing.
  HDC dc = Message.WParam != 0 ? reinterpret_cast<HDC>(Message.WParam) : BeginPaint(Handle(), &ps);
  PaintDisabledText(dc);
  if (Message.WParam == 0) EndPaint(Handle(), &ps);
  Message.Result = 0;
}

void TbsSkinCustomEdit::PaintDisabledText(HDC DC) {
  TCanvas C;
  C.SetHandle(DC);
  const bool skinFont = FIndex != -1 && FUseSkinFont;
  SetSkinControlFont(C.Font(), skinFont, FSkinFontName, FSkinFontHeight, FSkinFontStyle, FDefaultFont.get(), FSkinData);
  C.Font()->SetColor(FIndex == -1 ? clGrayText : FSkinDisabledFontColor);
  const TRect R{0, 0, FTextRect.Width(), FTextRect.Height()};
  // Disabled or not, a password edit never shows its text.
  const String text = ShownText(Text(), PasswordChar());
  const int32_t tw = C.TextWidth(text);
  // x for a 100-wide area and 40-pixel text: 2 on the left, 59 on the right, 30 centred.
  int32_t x = 2;
  if (FAlignment == TAlignment::taRightJustify)
    x = R.Width() - tw - 1;
  else if (FAlignment == TAlignment::taCenter)
    x = Div(R.Width(), 2) - Div(tw, 2);
  C.Brush()->SetStyle(TBrushStyle::bsClear);
  // One line at the top, clipped to the text area.
  C.TextRect(R, x, 0, text);
  C.SetHandle(nullptr);
}
