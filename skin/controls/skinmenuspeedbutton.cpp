/*
 * A speed button that opens a menu instead of a plain press. The menu can be a skin popup menu, an
 * images menu, or both. A left press inside the drop-down area holds the button down and sets
 * FMenuOpen. FMenuOpen stays set until a close notice, either OnMenuClose or WM_SKIN_MENUCLOSED,
 * clears it. Mouse handling and painting both read this flag. The button image is chosen by
 * FSkinDataName: the speed button's default image, stretched or nine-part state images, a
 * composite new-style look, or plain colours without a skin. In track button mode the drop-down
 * part is a TrackSize strip along the right or bottom edge.
 */
#include "skin/controls/skinmenuspeedbutton.h"

#include "platform/rtl/arith.h"
#include "skin/controls/skintoolbar.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/menus/skinpopupmenu.h"

namespace {

// Fixed colours of the unskinned look in CreateControlDefaultImage: a frame shown under the mouse
// or while the menu is open, a pressed fill and a hover fill.
constexpr TColor NavyFrame = TColor(0x800000);
constexpr TColor DownFill = TColor(0xB59385);
constexpr TColor HotFill = TColor(0xD2BDB6);

// Edges included.
bool Within(const TRect& R, int32_t X, int32_t Y) { return X >= R.Left && X <= R.Right && Y >= R.Top && Y <= R.Bottom; }

// Chains a description's fallbacks, such as down to active to normal, when a rectangle is null.
TRect OrElse(const TRect& R, const TRect& Fallback) { return IsNullRect(R) ? Fallback : R; }

}  // namespace

TbsSkinMenuSpeedButton::TbsSkinMenuSpeedButton(TComponent* AOwner) : TbsSkinSpeedButton(AOwner) {
  // The description name used until SetNewStyle(true) or other code changes it.
  FSkinDataName = "toolmenubutton";
}

// The images menu may outlive the button: its notices must not reach it.
TbsSkinMenuSpeedButton::~TbsSkinMenuSpeedButton() {
  // Both handlers capture this button, so both are cleared.
  if (IbsImagesMenu* m = SkinImagesMenu()) {
    m->SetOnItemChange(nullptr);
    m->SetOnMenuClose(nullptr);
  }
}

void TbsSkinMenuSpeedButton::Notification(TComponent* AComponent, TOperation Operation) {
  TbsSkinSpeedButton::Notification(AComponent, Operation);
  // Pairs with FreeNotification in SetSkinPopupMenu: a freed menu is forgotten here.
  if (Operation == TOperation::opRemove && AComponent == FSkinPopupMenu) FSkinPopupMenu = nullptr;
}

// ---- Properties ------------------------------------------------------------------------

void TbsSkinMenuSpeedButton::SetNewStyle(bool Value) {
  FNewStyle = Value;
  // Turning the style off leaves the description name as it is.
  if (Value) FSkinDataName = "resizetoolbutton";
  Invalidate();
}

void TbsSkinMenuSpeedButton::SetTrackPosition(TbsTrackPosition Value) {
  FTrackPosition = Value;
  Invalidate();
}

void TbsSkinMenuSpeedButton::SetTrackButtonMode(bool Value) {
  FTrackButtonMode = Value;
  // Unskinned, the button repaints at once. Skinned, the change shows at the next repaint.
  if (FSkinIndex == -1) Invalidate();
}

void TbsSkinMenuSpeedButton::SetSkinPopupMenu(TbsSkinPopupMenu* Value) {
  // The free notification moves from the old menu to the new one.
  if (FSkinPopupMenu != nullptr) FSkinPopupMenu->RemoveFreeNotification(this);
  FSkinPopupMenu = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TbsSkinMenuSpeedButton::SetSkinImagesMenu(IbsImagesMenu* Value) {
  // The old menu is detached only when it is a different one, so setting the same menu again keeps
  // its handlers. OnMenuClose is attached later, when the menu pops up.
  if (IbsImagesMenu* old = SkinImagesMenu(); old != nullptr && old != Value) {
    old->SetOnItemChange(nullptr);
    old->SetOnMenuClose(nullptr);
  }
  TbsSkinSpeedButton::SetSkinImagesMenu(Value);
  if (Value != nullptr) Value->SetOnItemChange([this](TObject*) { Invalidate(); });
}

void TbsSkinMenuSpeedButton::GetSkinData() {
  TbsSkinSpeedButton::GetSkinData();
  if (FSkinIndex == -1) return;
  // The track rectangle is taken only from menu-button descriptions; otherwise the previous value
  // is kept.
  if (auto* D = dynamic_cast<TbsDataSkinMenuButtonControl*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get()))
    FTrackButtonRect = D->TrackButtonRect;
}

TbsDataSkinButtonControl* TbsSkinMenuSpeedButton::Description(const String& Name) const {
  // Returns nullptr when the name is not in the skin or does not describe a button control.
  const int32_t i = SkinDescriptionIndex(FSkinData, Name);
  return i == -1 ? nullptr : dynamic_cast<TbsDataSkinButtonControl*>(FSkinData->ControlDescriptions[size_t(i)].get());
}

// ---- Geometry --------------------------------------------------------------------------

bool TbsSkinMenuSpeedButton::ResizeSection() const {
  // Names whose images are built from parts. For these the drop-down area is the strip, not the
  // description's track rectangle.
  return FSkinDataName == "resizebutton" || FSkinDataName == "resizetoolbutton" || FSkinDataName == "toolbutton" ||
         FSkinDataName == "bigtoolbutton";
}

TRect TbsSkinMenuSpeedButton::StripRect() const {
  // Example: with Width 60, Height 22 and a right strip, this is {60-TrackSize, 0, 60, 22}.
  // TextRect returns the rest.
  if (BottomStrip()) return TRect{0, Height() - TrackSize, Width(), Height()};
  return TRect{Width() - TrackSize, 0, Width(), Height()};
}

TRect TbsSkinMenuSpeedButton::TextRect(const TRect&) const {
  if (BottomStrip()) return TRect{0, 0, Width(), Height() - TrackSize};
  return TRect{0, 0, Width() - TrackSize, Height()};
}

TRect TbsSkinMenuSpeedButton::TrackArea() const {
  TRect R = FTrackButtonRect;
  // The description's track rectangle follows the resize. Mode 2 moves it right by the growth:
  // FSkinRect 40 wide and Width 70 shift it by 30. Mode 3 moves it down instead, and other modes
  // leave it in place.
  if (FResizeMode == 2) OffsetRect(R, Width() - RectWidth(FSkinRect), 0);
  if (FResizeMode == 3) OffsetRect(R, 0, Height() - RectHeight(FSkinRect));
  return R;
}

bool TbsSkinMenuSpeedButton::InDropDownArea(int32_t X, int32_t Y) const {
  // With no menu at all, nothing counts as drop-down. Outside track button mode the whole button
  // counts. Otherwise the area is the skinned track area or the strip, with edges included.
  if (FSkinPopupMenu == nullptr && SkinImagesMenu() == nullptr) return false;
  if (!FTrackButtonMode) return true;
  if (FSkinIndex != -1 && !ResizeSection()) return Within(TrackArea(), X, Y);
  return Within(StripRect(), X, Y);
}

// ---- Menus -----------------------------------------------------------------------------

// The menu's OnPopup and OnShowTrackMenu may free the button: it then
// answers shown, so that its press touches nothing more.
bool TbsSkinMenuSpeedButton::ShowTrackMenu() {
  // The menu opens from the button's full rectangle in screen coordinates.
  const TPoint p = ClientToScreen(TPoint{0, 0});
  const TRect R{p.X, p.Y, p.X + Width(), p.Y + Height()};
  bool shown = false;
  if (FSkinPopupMenu != nullptr) {
    // Survives returning false means the popup's handlers freed the button, so no member is
    // touched after it. A false result from the OnShowTrackMenu handler is treated the same way.
    if (!Survives([&] { shown = FSkinPopupMenu->PopupFromRect(this, R, false); })) return true;
    if (shown && !FireEvent(OnShowTrackMenu, this)) return true;
  }
  if (IbsImagesMenu* m = SkinImagesMenu()) {
    // The close handler is set before the popup, so closing the images menu reaches
    // TrackMenuClosed. With both menus set, the images menu opens after the popup menu.
    m->SetOnMenuClose([this](TObject*) { TrackMenuClosed(); });
    if (!Survives([&] { m->Popup(R); })) return true;
    shown = true;
    FireEvent(OnShowTrackMenu, this);
  }
  return shown;
}

void TbsSkinMenuSpeedButton::TrackMenuClosed() {
  FMenuOpen = false;
  SetDown(false);
  // The handler may free the button; the hover flag is cleared and a repaint requested only if it
  // did not. WMSkinMenuClosed below clears neither.
  if (!FireEvent(OnHideTrackMenu, this)) return;
  FState.PointerInside = false;
  Invalidate();
}

void TbsSkinMenuSpeedButton::WMSkinMenuClosed(TMessage&) {
  FMenuOpen = false;
  SetDown(false);
  FireEvent(OnHideTrackMenu, this);
}

// ---- Mouse -----------------------------------------------------------------------------

void TbsSkinMenuSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Presses other than a left press, and any press at design time, get plain speed-button
  // behaviour.
  if (Button != TMouseButton::mbLeft || Designing()) {
    TbsSkinSpeedButton::MouseDown(Button, Shift, X, Y);
    return;
  }
  // Refreshes FTrackButtonRect before the hit test.
  GetSkinData();
  FState.PointerInside = true;
  // A menu that opens nothing sends no close notice: the press is then a
  // plain one, or the button would stay down for good.
  FMenuOpen = InDropDownArea(X, Y);
  if (FMenuOpen && OpenTrackMenu()) return;
  FMenuOpen = false;
  TbsSkinSpeedButton::MouseDown(Button, Shift, X, Y);
}

bool TbsSkinMenuSpeedButton::OpenTrackMenu() {
  // The button is pushed down for as long as the menu is open. If it was already down, it stays
  // down. If nothing was shown, it is released again.
  const bool wasDown = Down();
  if (!wasDown) SetDown(true);
  if (ShowTrackMenu()) return true;
  if (!wasDown) SetDown(false);
  return false;
}

void TbsSkinMenuSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // While the menu is open the release never reaches the base class; the close notice lifts the
  // button instead.
  if (!FMenuOpen) TbsSkinSpeedButton::MouseUp(Button, Shift, X, Y);
}

// While the menu is open only the hover flag follows the mouse.
void TbsSkinMenuSpeedButton::CMMouseEnterLeave(TMessage& Message, bool Inside) {
  if (!FMenuOpen) {
    TbsSkinSpeedButton::Dispatch(Message);
    return;
  }
  if (!Designing()) FState.PointerInside = Inside;
}

// Routes the menu-close notice and the enter/leave messages to this class; everything else goes to
// the base class.
void TbsSkinMenuSpeedButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SKIN_MENUCLOSED: WMSkinMenuClosed(Message); break;
    case CM_MOUSEENTER: CMMouseEnterLeave(Message, true); break;
    case CM_MOUSELEAVE: CMMouseEnterLeave(Message, false); break;
    default: TbsSkinSpeedButton::Dispatch(Message); break;
  }
}

// ---- Painting --------------------------------------------------------------------------

void TbsSkinMenuSpeedButton::DrawMenuMarker(TCanvas* C, const TRect& R, bool ADown, bool AActive, bool AFlat) {
  // Chooses the marker by state, from down to active to flat to normal. With no rectangle for that
  // state, or no picture, nothing is drawn.
  const TRect src = ADown     ? FMenuMarkerDownRect
                    : AActive ? FMenuMarkerActiveRect
                    : AFlat   ? FMenuMarkerFlatRect
                              : FMenuMarkerRect;
  if (IsNullRect(src) || FPicture == nullptr) return;
  TBitmap M;
  M.SetSize(RectWidth(src), RectHeight(src));
  M.Canvas()->CopyRect(TRect{0, 0, M.Width(), M.Height()}, FPicture->Canvas(), src);
  M.SetTransparentColor(FMenuMarkerTransparentColor);
  M.SetTransparent(true);
  // The marker is centred in R. Example: R 16 wide at Left 44 with a marker 7 wide gives x = 44 +
  // 8 - 3 = 49.
  C->Draw(R.Left + Div(RectWidth(R), 2) - Div(M.Width(), 2), R.Top + Div(RectHeight(R), 2) - Div(M.Height(), 2), &M);
}

void TbsSkinMenuSpeedButton::DrawDropArrow(TCanvas* C, TRect R, int32_t Shift, bool MarkerDown, bool Active,
                                           TColor Color) {
  // The whole arrow area moves by Shift to look pressed. A skin marker is drawn when the normal
  // marker rectangle exists; otherwise a drawn combo arrow is used.
  OffsetRect(R, Shift, Shift);
  if (!IsNullRect(FMenuMarkerRect))
    DrawMenuMarker(C, R, MarkerDown, Active, false);
  else
    DrawComboArrow(C, R, Color);
}

void TbsSkinMenuSpeedButton::Paint() {
  if (Width() < 1 || Height() < 1) return;
  GetSkinData();
  // At rest and transparent, only the face and arrow are drawn, with no button image behind them.
  if (FState.PointerInside || Down() || FMenuOpen || !Transparent())
    TbsSkinSpeedButton::Paint();
  else
    PaintTransparentAtRest();
}

void TbsSkinMenuSpeedButton::PaintTransparentAtRest() {
  TCanvas* C = Canvas();
  const bool skinned = FSkinIndex != -1 && FPicture != nullptr;
  // Skinned single-image buttons take the strip from FSizedClientRect.Right to the right edge.
  // Part-built and unskinned buttons use StripRect.
  const bool sized = skinned && !ResizeSection();
  const TRect strip = sized ? TRect{FSizedClientRect.Right, 0, Width(), Height()} : StripRect();
  const TRect text = sized ? FSizedClientRect : TextRect(strip);
  SetSkinControlFont(C->Font(), skinned && UseSkinFont(), FLook.FontName, FLook.FontHeight, FLook.FontStyle,
                     DefaultFont(), FSkinData);
  // Disabled draws in the shadow colour; enabled uses the skin's text colour or the default font's
  // colour. Unskinned and enabled keeps the colour set by SetSkinControlFont.
  if (skinned)
    C->Font()->SetColor(!Enabled()           ? FSkinData->SkinColors.CBtnShadow
                        : UseSkinFontColor() ? FSkinData->SkinColors.CBtnText
                                             : DefaultFont()->Color());
  else if (!Enabled())
    C->Font()->SetColor(clBtnShadow);
  DrawFace(C, text, false, false, false, false);
  if (skinned && !IsNullRect(FMenuMarkerFlatRect))
    DrawMenuMarker(C, strip, false, false, true);
  else
    DrawComboArrow(C, strip, skinned ? FSkinData->SkinColors.CBtnText : clBtnText);
}

void TbsSkinMenuSpeedButton::CreateButtonImage(TBitmap* B, const TRect& R, bool ADown, bool AMouseIn) {
  // "resizetoolbutton" takes the composite look only in the new style; otherwise it is nine-part,
  // like "resizebutton". "toolbutton" and "bigtoolbutton" are stretched. Every other name gets the
  // default image.
  if (FNewStyle && FSkinDataName == "resizetoolbutton")
    CreateNewStyleImage(B, ADown, AMouseIn);
  else if (FSkinDataName == "toolbutton" || FSkinDataName == "bigtoolbutton")
    CreatePartsImage(B, ADown, AMouseIn, true);
  else if (FSkinDataName != "resizebutton" && FSkinDataName != "resizetoolbutton")
    CreateDefaultStyleImage(B, R, ADown, AMouseIn);
  else
    CreatePartsImage(B, ADown, AMouseIn, false);
}

// The speed button's image; with the menu open in track button mode the
// drop-down part shows pressed over the active image.
void TbsSkinMenuSpeedButton::CreateDefaultStyleImage(TBitmap* B, const TRect& R, bool ADown, bool AMouseIn) {
  const TbsDataSkinButtonControl* D = Description(FSkinDataName);
  // Unless the menu is open in track button mode with both a track rectangle and a down image,
  // this is the speed button's own image.
  if (!(FMenuOpen && FTrackButtonMode && D != nullptr && !IsNullRect(FTrackButtonRect) &&
        !IsNullRect(D->DownSkinRect))) {
    TbsSkinSpeedButton::CreateButtonImage(B, R, ADown, AMouseIn);
    return;
  }
  // The active image is drawn unpressed, then the track rectangle's piece of the down image is
  // copied over the track area. Example: track {30,0,40,20} with DownSkinRect at {0,40,...} gives
  // the source {30,40,40,60}.
  TbsSkinSpeedButton::CreateButtonImage(B, FLook.ActiveSkinRect, false, true);
  TRect src = FTrackButtonRect;
  OffsetRect(src, D->DownSkinRect.Left, D->DownSkinRect.Top);
  const TRect target = TrackArea();
  B->Canvas()->CopyRect(target, FPicture->Canvas(), src);
}

TColor TbsSkinMenuSpeedButton::DrawStateFace(TBitmap* B, const TbsDataSkinButtonControl& D, const TRect& Area,
                                             bool DownDrawn, bool AMouseIn) {
  TCanvas* C = B->Canvas();
  SetSkinControlFont(C->Font(), UseSkinFont(), D.FontName, D.FontHeight, D.FontStyle, DefaultFont(), FSkinData);
  // Without skin font colours the default font colour wins when enabled. Otherwise the order is
  // disabled, then down, then normal when not under the mouse, else active. The colour is returned
  // so the arrow can match it.
  const TColor color = Enabled() && !UseSkinFontColor() ? DefaultFont()->Color()
                       : !Enabled()                     ? D.DisabledFontColor
                       : DownDrawn                      ? D.DownFontColor
                       : !AMouseIn                      ? D.FontColor
                                                        : D.ActiveFontColor;
  C->Font()->SetColor(color);
  DrawFace(C, Area, DownDrawn, AMouseIn, DownDrawn || AMouseIn, DownDrawn);
  return color;
}

// Stretched ("toolbutton", "bigtoolbutton") or nine-part ("resizebutton",
// "resizetoolbutton") state images; in track button mode the drop-down
// strip is a part of its own.
void TbsSkinMenuSpeedButton::CreatePartsImage(TBitmap* B, bool ADown, bool AMouseIn, bool Stretched) {
  const TbsDataSkinButtonControl* D = Description(FSkinDataName);
  if (D == nullptr || FPicture == nullptr) return;
  // A missing active image falls back to normal, and a missing down image falls back to active.
  const TRect normal = D->SkinRect, active = OrElse(D->ActiveSkinRect, normal), down = OrElse(D->DownSkinRect, active);
  const int32_t W = Width(), H = Height();
  auto draw = [&](const TRect& R, int32_t X, int32_t PartWidth) {
    TBitmap P;
    if (Stretched) {
      P.SetSize(PartWidth, H);
      BuildStretchedSkinImage(&P, FPicture, R, D->ClientRect, true);
    } else {
      BuildButtonStateImage(&P, FPicture, *D, R, PartWidth, H);
    }
    B->Canvas()->Draw(X, 0, &P);
  };
  const bool pressed = ADown && AMouseIn;
  bool downDrawn = false;
  if (FTrackButtonMode) {
    // With the menu open, the main part is active and the strip down. Otherwise both parts share
    // one state: down when pressed, active under the mouse, normal when not flat. Flat at rest
    // draws neither part.
    const TRect* main = FMenuOpen ? &active : pressed ? &down : AMouseIn ? &active : !Flat() ? &normal : nullptr;
    const TRect* strip = FMenuOpen ? &down : main;
    downDrawn = !FMenuOpen && pressed;
    if (main != nullptr) {
      draw(*main, 0, W - TrackSize);
      draw(*strip, W - TrackSize, TrackSize);
    }
  } else {
    const TRect* state = pressed ? &down : AMouseIn ? &active : !Flat() ? &normal : nullptr;
    downDrawn = pressed;
    if (state != nullptr) draw(*state, 0, W);
  }
  // The face always keeps clear of the strip's width, even outside track button mode.
  const TColor color = DrawStateFace(B, *D, TRect{0, 0, W - TrackSize, H}, downDrawn, AMouseIn);
  const bool shifted = pressed || FMenuOpen;
  // The arrow moves 2 pixels when pressed or while the menu is open, and uses the down font colour
  // while the menu is open.
  DrawDropArrow(B->Canvas(), TRect{W - TrackSize, 0, W, H}, shifted ? 2 : 0, shifted, AMouseIn,
                FMenuOpen ? D->DownFontColor : color);
}

void TbsSkinMenuSpeedButton::DrawPart(TBitmap* B, const TbsDataSkinButtonControl* D, const TRect& R, bool ADown,
                                      bool AActive) {
  // Each part uses its own description's picture. An empty target rectangle draws nothing.
  TBitmap* picture = SkinActivePicture(FSkinData, D->PictureIndex);
  if (picture == nullptr || IsNullRect(R)) return;
  const TRect active = OrElse(D->ActiveSkinRect, D->SkinRect), down = OrElse(D->DownSkinRect, active);
  TBitmap P;
  BuildButtonStateImage(&P, picture, *D,
                        ADown && AActive ? down
                        : AActive        ? active
                                         : D->SkinRect,
                        RectWidth(R), RectHeight(R));
  B->Canvas()->Draw(R.Left, R.Top, &P);
}

// The composite look: a nine-part main part and, under the mouse in track
// button mode, a strip of its own.
void TbsSkinMenuSpeedButton::CreateNewStyleImage(TBitmap* B, bool ADown, bool AMouseIn) {
  // Prefers "resizetoolbutton" and falls back to "resizebutton"; with neither, nothing is drawn.
  const TbsDataSkinButtonControl* mainD = Description("resizetoolbutton");
  if (mainD == nullptr) mainD = Description("resizebutton");
  if (mainD == nullptr) return;
  const TRect strip = StripRect(), whole{0, 0, Width(), Height()};
  const bool split = FTrackButtonMode && AMouseIn;
  const TbsDataSkinButtonControl* stripD =
      split ? Description(BottomStrip() ? "htracktoolbutton" : "vtracktoolbutton") : nullptr;
  // The strip is split off only under the mouse in track button mode, using the horizontal or
  // vertical strip description. If that description is missing, the main part shrinks to the text
  // area and the strip reuses the main description.
  const TRect mainR = !split || stripD != nullptr ? whole : TextRect(strip);
  if (split && stripD == nullptr) stripD = mainD;
  // While the menu is open in track button mode the main part stays unpressed, and the strip shows
  // pressed.
  const bool mainDown = ADown && AMouseIn && !(FMenuOpen && FTrackButtonMode);
  DrawPart(B, mainD, mainR, mainDown, AMouseIn);
  if (split) DrawPart(B, stripD, strip, FMenuOpen, AMouseIn);
  const TColor color = DrawStateFace(B, *mainD, TextRect(strip), mainDown, AMouseIn);
  // In track button mode the 1-pixel arrow shift follows the open menu; otherwise it follows the
  // press.
  const bool shift = FTrackButtonMode ? FMenuOpen : ADown && AMouseIn;
  DrawDropArrow(B->Canvas(), strip, shift ? 1 : 0, (ADown && AMouseIn) || FMenuOpen, AMouseIn,
                FMenuOpen ? mainD->DownFontColor : color);
}

void TbsSkinMenuSpeedButton::DrawPlainPart(TCanvas* C, const TRect& R, TColor Fill, TColor Frame) {
  C->Brush()->SetStyle(TBrushStyle::bsSolid);
  C->Brush()->SetColor(Fill);
  C->FillRect(R);
  // clNone means no frame, as with a flat button at rest.
  if (Frame == clNone) return;
  C->Brush()->SetColor(Frame);
  C->FrameRect(R);
}

void TbsSkinMenuSpeedButton::CreateControlDefaultImage(TBitmap* B) {
  TCanvas* C = B->Canvas();
  const TRect strip = StripRect(), text = TextRect(strip), whole{0, 0, Width(), Height()};
  const bool hovered = FState.PointerInside, pressed = Down() && hovered;
  // In track button mode the button is split into two parts; the new style splits only under the
  // mouse.
  const bool split = FTrackButtonMode && (!FNewStyle || hovered);
  const TColor restFrame = Flat() ? clNone : clBtnShadow;
  if (split) {
    // Example fills: with the menu open, the main part is hot and the strip pressed. Pressed
    // without a menu, both parts are pressed. Hovered, both are hot.
    const TColor mainFill = FMenuOpen || (!pressed && hovered) ? HotFill : pressed ? DownFill : clBtnFace;
    const TColor stripFill = FMenuOpen || pressed ? DownFill : hovered ? HotFill : clBtnFace;
    const TColor frame = FMenuOpen || hovered ? NavyFrame : restFrame;
    DrawPlainPart(C, text, mainFill, frame);
    DrawPlainPart(C, strip, stripFill, frame);
  } else {
    DrawPlainPart(C, whole, pressed ? DownFill : hovered ? HotFill : clBtnFace, hovered ? NavyFrame : restFrame);
  }
  SetSkinControlFont(C->Font(), false, String(), 0, TFontStyles{}, DefaultFont(), FSkinData);
  if (!Enabled()) C->Font()->SetColor(clBtnShadow);
  // The face stays in place while the split menu is open, even though the button is down.
  const bool shifted = pressed && !(split && FMenuOpen);
  DrawFace(C, text, Down(), hovered, hovered || Down(), shifted);
  // In the new style with track button mode, the arrow shifts only while the menu is open;
  // otherwise it shifts when pressed or while the menu is open.
  const bool arrowShift = FNewStyle && FTrackButtonMode ? FMenuOpen : pressed || FMenuOpen;
  TRect arrow = strip;
  if (arrowShift) OffsetRect(arrow, 2, 2);
  DrawComboArrow(C, arrow, clBtnText);
}
