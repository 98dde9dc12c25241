/*
 * Paints a skinned tab row and page frame for a native tab control. GetSkinData copies the skin's
 * tab description into FD and resolves the tab picture, and the geometry and painting methods read
 * that copy, falling back to plain system-colour drawing when Described() is false. AfterWndProc
 * runs after the native window procedure. It rewrites the display and tab rectangles the native
 * control answered, and it rebuilds the skinned up-down whenever resizing or item changes may have
 * brought the native scroller back. Each tab face is composed upright, then flipped for bottom
 * tabs or rotated for side tabs. A false result from painting means an OnDrawSkinTab handler may
 * have freed the control, so callers must stop at once. FHotTab and FOldHotTab let hot tracking
 * repaint only the two tabs that changed.
 */
#include "skin/controls/skintabs.h"

#include "platform/gui/gdi.h"
#include "platform/gui/syscolors.h"
#include "platform/gui/text.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/imglist.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/updown.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/data/effectbmp.h"

namespace {

// Fill for an inactive tab under the pointer, and for an active tab when the control is unfocused.
constexpr TColor PlainHotFill = TColor(0xD2BDB6);
// Fill for the active tab of a focused control.
constexpr TColor PlainFocusFill = TColor(0xB59385);

// Maps a rectangle into another origin. For example, a bottom tab {10,203,60,223} moved by the
// strip's origin (0,-200) becomes {10,3,60,23} inside the strip bitmap.
TRect Moved(const TRect& R, int32_t DX, int32_t DY) {
  return TRect{R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
}

// B turned a quarter (counter-clockwise for left tabs, clockwise for right
// ones) at (X, Y) of C.
void DrawRotated(TCanvas* C, TBitmap* B, int32_t X, int32_t Y, bool CounterClockwise) {
  std::unique_ptr<TbsEffectBmp> src = TbsEffectBmp::CreateFromHandle(B->Handle());
  // The target gets swapped dimensions, so a 70x22 face becomes a 22x70 picture that stands in the
  // side strip.
  TbsEffectBmp turned(B->Height(), B->Width());
  if (CounterClockwise)
    src->Rotate90CCW(&turned);
  else
    src->Rotate90CW(&turned);
  // Drawn unstretched at R's top-left corner. The picture already has R's size, because
  // PaintSkinTab composed the face with TW and TH swapped.
  turned.Draw(C->Handle(), X, Y);
}

}  // namespace

// The image and the text are centred as one block with a 2-pixel gap. For example, W=80, a
// 16-pixel image and text 40 wide give tw=42, block=60 and x0=40-30=10. The image is drawn at 10
// and the text rect spans 28..70. Each part is centred vertically on its own height.
void DrawTabImageText(TCanvas* C, int32_t W, int32_t H, TCustomImageList* Images, int32_t ImageIndex, bool Enabled,
                      const String& Text) {
  String text = Text;
  TRect calc{0, 0, 0, 0};
  // DT_CALCRECT only measures the text into calc and draws nothing.
  DrawText(C->Handle(), text, &calc, DT_CALCRECT);
  const int32_t tw = RectWidth(calc) + 2, th = RectHeight(calc);
  const int32_t block = Images->Width() + tw + 2;
  const int32_t x0 = Div(W, 2) - Div(block, 2);
  Images->Draw(C, x0, Div(H, 2) - Div(Images->Height(), 2), ImageIndex, Enabled);
  TRect r{x0 + Images->Width() + 2, Div(H, 2) - Div(th, 2), 0, 0};
  r.Right = r.Left + tw;
  r.Bottom = r.Top + th;
  // A clear brush lets the text lie over the face without filling its background.
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  DrawText(C->Handle(), text, &r, DT_CENTER);
}

// ---- Construction and the description ------------------------------------------------

TbsSkinTabs::TbsSkinTabs(TCustomTabControl* Control, IbsSkinTabItems* Items)
    : DefaultFont(CreateSkinDefaultFont()), FControl(Control), FItems(Items) {
  // ApplyFont and PaintPlainFace fall back to this font, so it starts in the system button text
  // colour.
  DefaultFont->SetColor(clBtnText);
}

TbsSkinTabs::~TbsSkinTabs() = default;

void TbsSkinTabs::GetSkinData() {
  // The index of -1 is what makes Described() false for the geometry and painting methods.
  FSkinIndex = SkinDescriptionIndex(SkinData, SkinDataName);
  if (FSkinIndex == -1) return;
  auto* D = dynamic_cast<TbsDataSkinTabControl*>(SkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  if (D == nullptr) return;
  // FD is a copy, so the fallbacks below change only this copy and never the shared skin data.
  FD = *D;
  // An empty active rect reuses the normal tab rect, and an empty focus rect reuses the active
  // one. ComposeSkinFace can then pick a source by state alone.
  if (IsNullRect(FD.ActiveTabRect)) FD.ActiveTabRect = FD.TabRect;
  if (IsNullRect(FD.FocusTabRect)) FD.FocusTabRect = FD.ActiveTabRect;
  // The picture is looked up again on every refresh, so a changed skin is followed.
  FTabPicture = SkinActivePicture(SkinData, FD.PictureIndex);
}

TBitmap* TbsSkinTabs::BGPicture() const {
  // When this is nullptr, FillBackground falls back to the client part of the tab picture.
  return Described() && FD.BGPictureIndex != -1 ? SkinActivePicture(SkinData, FD.BGPictureIndex) : nullptr;
}

bool TbsSkinTabs::Vertical() const {
  const TTabPosition p = FControl->TabPosition();
  return p == TTabPosition::tpLeft || p == TTabPosition::tpRight;
}

// ---- Geometry -----------------------------------------------------------------------

int32_t TbsSkinTabs::TabSizeHeight() {
  if (FControl->TabHeight() > 0) return FControl->TabHeight();
  // The description is refreshed before FD is read, so a newly loaded skin gives its own tab
  // height.
  GetSkinData();
  return Described() ? RectHeight(FD.TabRect) : DefaultItemHeight;
}

void TbsSkinTabs::SetTabSize(int32_t W, int32_t H) {
  // Both sizes are packed into 16-bit halves of the parameter. Nothing is sent without a window;
  // WindowCreated sends it again once one exists.
  if (FControl->HandleAllocated()) FControl->Perform(TCM_SETITEMSIZE, 0, MAKELPARAM(uint16_t(W), uint16_t(H)));
}

void TbsSkinTabs::ApplyFont() {
  TFont* F = FControl->Font();
  // With a description but UseSkinFont off, the default font is taken. The description's colour
  // still overrides it at the end.
  if (Described() && UseSkinFont) {
    F->SetName(FD.FontName);
    F->SetHeight(FD.FontHeight);
    F->SetStyle(FD.FontStyle);
  } else {
    F->Assign(DefaultFont.get());
  }
  // The charset follows the skin's resource strings whenever the skin has them, whatever font was
  // chosen.
  if (SkinData != nullptr && SkinData->ResourceStrData() != nullptr)
    F->SetCharset(SkinData->ResourceStrData()->CharSet());
  else
    F->SetCharset(DefaultFont->Charset());
  if (Described()) F->SetColor(FD.FontColor);
}

void TbsSkinTabs::FrameWidths(int32_t& L, int32_t& T, int32_t& FR, int32_t& FB) const {
  L = FD.ClientRect.Left;
  T = FD.ClientRect.Top;
  // Right and bottom widths run from the client rect's edge to the skin rect's edge. For example,
  // a skin 100 wide with ClientRect.Right 94 gives FR = 6.
  FR = RectWidth(FD.SkinRect) - FD.ClientRect.Right;
  FB = RectHeight(FD.SkinRect) - FD.ClientRect.Bottom;
}

void TbsSkinTabs::CorrectDisplayRect(TRect& R, bool UseFrame) {
  GetSkinData();
  const int32_t CW = FControl->ClientWidth(), CH = FControl->ClientHeight();
  // Without a description the fixed offsets ignore UseFrame and leave a 1-pixel border for
  // PaintDefaultFrame's outline.
  if (!Described()) {
    switch (FControl->TabPosition()) {
      case TTabPosition::tpTop: R = TRect{1, R.Top - 5, CW - 1, CH - 1}; break;
      case TTabPosition::tpBottom: R = TRect{1, 1, CW - 1, R.Bottom + 3}; break;
      case TTabPosition::tpLeft: R = TRect{R.Left - 3, R.Top - 5, CW - 1, CH - 1}; break;
      case TTabPosition::tpRight: R = TRect{R.Left - 3, R.Top - 5, R.Right + 3, CH - 1}; break;
    }
    return;
  }
  int32_t L = 0, T = 0, FR = 0, FB = 0;
  // Without UseFrame all widths stay 0, so the page reaches the control's edges.
  if (UseFrame) FrameWidths(L, T, FR, FB);
  switch (FControl->TabPosition()) {
    // For example, a native top of 24 with a 3-pixel top frame gives a page top of 24+3-6=21.
    case TTabPosition::tpTop: R = TRect{L, R.Top + T - 6, CW - FR, CH - FB}; break;
    case TTabPosition::tpBottom: R = TRect{L, R.Top + T - 4, CW - FR, R.Bottom + 4 - FB}; break;
    case TTabPosition::tpLeft: R = TRect{R.Left + L - 4, R.Top + T - 4, CW - FR, CH - FB}; break;
    case TTabPosition::tpRight: R = TRect{L, R.Top + T - 4, R.Right + 4 - FR, CH - FB}; break;
  }
}

void TbsSkinTabs::CorrectTabRect(TRect& R) {
  // Only the tsTabs style is corrected; button styles keep the native rectangles.
  if (FControl->Style() != TTabStyle::tsTabs) return;
  const bool single = !FControl->MultiLine();
  switch (FControl->TabPosition()) {
    case TTabPosition::tpTop:
      R.Top -= 2;
      R.Bottom -= 2;
      // Single-line rows also shift two pixels left; GetTabRect then narrows tab 0 by one pixel on
      // its left side.
      if (single) OffsetRect(R, -2, 0);
      break;
    case TTabPosition::tpBottom:
      R.Top += 2;
      R.Bottom += 2;
      if (single) OffsetRect(R, -2, 0);
      break;
    case TTabPosition::tpLeft:
      R.Left -= 2;
      R.Right -= 2;
      break;
    case TTabPosition::tpRight:
      R.Left += 2;
      R.Right += 2;
      break;
  }
}

TRect TbsSkinTabs::GetTabRect(int32_t Tab) {
  TRect R = FControl->TabRect(Tab);
  // Only the first tab of a single-line row changes; every other rectangle is the control's own
  // answer.
  if (Tab == 0 && !FControl->MultiLine()) ++R.Left;
  return R;
}

TRect TbsSkinTabs::FrameRect(bool UseFrame) {
  TRect F = FControl->DisplayRect();
  if (!Described() || !UseFrame) return F;
  int32_t L = 0, T = 0, FR = 0, FB = 0;
  FrameWidths(L, T, FR, FB);
  // This is the reverse of the frame part of CorrectDisplayRect: the page frame is painted this
  // far outside the display rect.
  return TRect{F.Left - L, F.Top - T, F.Right + FR, F.Bottom + FB};
}

// ---- Scroller -----------------------------------------------------------------------

int32_t TbsSkinTabs::HiddenTabCount() {
  // X is the usable end of the row. For example, Width 300 with a 40-pixel scroller gives X=257,
  // so a tab ending at 260 counts as hidden. CreateScroller asks before FScroller is set, so its
  // first count ignores the scroller's width, and PlaceScroller counts again.
  const int32_t X = FControl->Width() - 3 - (FScroller != nullptr ? FScroller->Width() : 0);
  int32_t n = 0;
  for (int32_t t = 0; t < FItems->VisibleTabCount(); ++t) {
    const TRect R = GetTabRect(t);
    // Tabs ending at or before 0 have been scrolled off the left end and count as hidden too.
    if (R.Right > X || R.Right <= 0) ++n;
  }
  return n;
}

int32_t TbsSkinTabs::ScrolledTabCount() {
  int32_t n = 0;
  for (int32_t t = 0; t < FItems->VisibleTabCount(); ++t)
    if (GetTabRect(t).Right <= 0) ++n;
  return n;
}

void TbsSkinTabs::UpdateScroller(bool FreeInMultiLine) {
  if (!FControl->HandleAllocated()) return;
  // The native scroller the tab window makes at layout time would cover ours.
  while (HWND native = FindWindowEx(FControl->Handle(), nullptr, "msctls_updown32", nullptr)) DestroyWindow(native);
  const int32_t n = HiddenTabCount();
  // With no hidden tabs, or with a multi-line control while FreeInMultiLine is set, the skinned
  // scroller is removed.
  if (n == 0 || (FreeInMultiLine && FControl->MultiLine())) {
    FreeScroller();
    return;
  }
  // The scroller is created once and then placed on each update.
  if (FScroller == nullptr) CreateScroller();
  PlaceScroller();
}

void TbsSkinTabs::CreateScroller() {
  auto* s = new TbsSkinUpDown(FControl);
  const bool fixed = ScrollerSize.cx > 0 && ScrollerSize.cy > 0;
  // For example, the default DefaultItemHeight of 20 gives a 40x20 scroller.
  s->SetBounds(0, 0, fixed ? ScrollerSize.cx : 2 * DefaultItemHeight, fixed ? ScrollerSize.cy : DefaultItemHeight);
  s->SetMin(0);
  s->SetMax(HiddenTabCount());
  // Starting at the count of tabs scrolled off the left keeps it in step with the native row.
  s->SetPosition(ScrolledTabCount());
  s->SetIncrement(1);
  s->SetSkinDataName(FD.UpDown);
  s->SetSkinData(SkinData);
  s->SetParent(FControl);
  s->SetVisible(true);
  FScroller = s;
  s->OnChange = [this](TObject*) { ScrollerChange(); };
}

void TbsSkinTabs::ScrollerChange() {
  // The maximum is recounted because scrolling changes which tabs are hidden.
  FScroller->SetMax(HiddenTabCount());
  // Scrolls the native row to the position carried in the high word; the position is cut to 16
  // bits.
  SendMessage(FControl->Handle(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, uint16_t(FScroller->Position())), 0);
}

void TbsSkinTabs::PlaceScroller() {
  if (FScroller == nullptr) return;
  FScroller->SetMax(HiddenTabCount());
  // Only top tabs put the scroller at the top; every other position puts it at the bottom right.
  const bool top = FControl->TabPosition() == TTabPosition::tpTop;
  FScroller->SetBounds(FControl->Width() - FScroller->Width(), top ? 0 : FControl->Height() - FScroller->Height(),
                       FScroller->Width(), FScroller->Height());
}

void TbsSkinTabs::FreeScroller() {
  TbsSkinUpDown* s = FScroller;
  // The field is cleared before the delete, so code run during the deletion finds no scroller.
  FScroller = nullptr;
  delete s;
}

// ---- Frames and backgrounds ---------------------------------------------------------------

void TbsSkinTabs::PaintDefaultFrame(TCanvas* C) {
  C->Brush()->SetStyle(TBrushStyle::bsSolid);
  C->Brush()->SetColor(clBtnFace);
  // Clears the whole client area, then outlines the display rect grown by one pixel.
  C->FillRect(TRect{0, 0, FControl->ClientWidth(), FControl->ClientHeight()});
  TRect R = FControl->DisplayRect();
  InflateRect(R, 1, 1);
  C->Brush()->SetColor(clBtnShadow);
  C->FrameRect(R);
}

void TbsSkinTabs::PaintPageFrame(TCanvas* C, const TRect& F) {
  // Without a tab picture no frame is drawn; the client part is left to FillBackground.
  if (FTabPicture == nullptr) return;
  const int32_t W = RectWidth(F), H = RectHeight(F);
  // dW and dH are how much larger the frame is than the skin rect. For example, a 100x80 skin
  // drawn in 300x200 gives dW=200 and dH=120, so a right-top point at (94,0) moves to (294,0). The
  // corners keep their size and the sides stretch.
  const int32_t dW = W - RectWidth(FD.SkinRect), dH = H - RectHeight(FD.SkinRect);
  const TPoint NRT{FD.RightTopPoint.X + dW, FD.RightTopPoint.Y};
  const TPoint NLB{FD.LeftBottomPoint.X, FD.LeftBottomPoint.Y + dH};
  const TPoint NRB{FD.RightBottomPoint.X + dW, FD.RightBottomPoint.Y + dH};
  const TRect NCR{FD.ClientRect.Left, FD.ClientRect.Top, FD.ClientRect.Right + dW, FD.ClientRect.Bottom + dH};
  TBitmap left, top, right, bottom;
  BuildSkinBorderImages(FD.LeftTopPoint, FD.RightTopPoint, FD.LeftBottomPoint, FD.RightBottomPoint, FD.ClientRect,
                        FD.LeftTopPoint, NRT, NLB, NRB, NCR, &left, &top, &right, &bottom, FTabPicture, FD.SkinRect, W,
                        H, FD.LeftStretch, FD.TopStretch, FD.RightStretch, FD.BottomStretch);
  C->Draw(F.Left, F.Top, &top);
  // The side images start below the top image, and the bottom image is drawn last over the lower
  // ends of the sides.
  C->Draw(F.Left, F.Top + top.Height(), &left);
  C->Draw(F.Right - right.Width(), F.Top + top.Height(), &right);
  C->Draw(F.Left, F.Bottom - bottom.Height(), &bottom);
}

void TbsSkinTabs::FillClientPart(TCanvas* C, const TRect& Area) {
  // Uses the ClientRect part of the tab picture, filled by the description's stretch settings.
  TbsPanelFrame::DrawClientPart(C, FTabPicture, FD.SkinRect, FD.ClientRect, Area, FD.StretchEffect, FD.StretchType);
}

void TbsSkinTabs::FillBackground(TCanvas* C, const TRect& Area) {
  TBitmap* picture = BGPicture();
  if (picture == nullptr) {
    FillClientPart(C, Area);
    return;
  }
  // A background picture, when the skin has one, replaces the client part of the tab picture.
  FillSkinTiles(C, picture, Area, FD.StretchEffect, FD.StretchType);
}

TRect TbsSkinTabs::TabsBGRect() const {
  if (!IsNullRect(FD.TabsBGRect)) return FD.TabsBGRect;
  // Without its own rect, the tabs' background is the client part of the tab picture, moved by the
  // skin rect's origin into picture coordinates. For example, SkinRect left 10 and top 5 with
  // ClientRect {4,20,96,70} gives {14,25,106,75}.
  return Moved(FD.ClientRect, FD.SkinRect.Left, FD.SkinRect.Top);
}

// ---- Tab row ------------------------------------------------------------------------------

bool TbsSkinTabs::PaintTabRow(TCanvas* C, const TRect& F) {
  const int32_t count = FItems->VisibleTabCount();
  if (count == 0) return true;
  const int32_t active = FControl->TabIndex();
  // Without a description each tab is painted straight onto C, with no strip bitmap and no second
  // pass for the active tab.
  if (!Described()) {
    for (int32_t t = 0; t < count; ++t)
      if (!PaintSkinTab(FItems->ItemOfTab(t), GetTabRect(t), C, t == active, t == FHotTab)) return false;
    return true;
  }
  const int32_t W = FControl->Width(), H = FControl->Height();
  // The strip is the band between the control's edge and frame F on the tab side; top tabs are the
  // default.
  TRect strip{0, 0, W, F.Top};
  switch (FControl->TabPosition()) {
    case TTabPosition::tpBottom: strip = TRect{0, F.Bottom, W, H}; break;
    case TTabPosition::tpLeft: strip = TRect{0, 0, F.Left, H}; break;
    case TTabPosition::tpRight: strip = TRect{F.Right, 0, W, H}; break;
    default: break;
  }
  // When F touches that edge the strip is empty and only the active tab is painted below.
  if (!IsNullRect(strip)) {
    TBitmap S;
    S.SetSize(RectWidth(strip), RectHeight(strip));
    // A transparent background copies the parent's image under the strip; otherwise the tabs'
    // background rect is stretched over it.
    if (TabsBGTransparent)
      PaintParentImageRect(FControl, strip, S.Canvas());
    else
      FillSkinPart(S.Canvas(), FTabPicture, TabsBGRect(), TRect{0, 0, S.Width(), S.Height()}, false,
                   TbsStretchType::stFull);
    for (int32_t t = 0; t < count; ++t)
      if (!PaintSkinTab(FItems->ItemOfTab(t), Moved(GetTabRect(t), -strip.Left, -strip.Top), S.Canvas(), t == active,
                        t == FHotTab))
        return false;
    // The whole strip, tabs included, reaches the screen in a single draw.
    C->Draw(strip.Left, strip.Top, &S);
  }
  // The active tab is painted again directly on C, outside the strip bitmap, so it also covers the
  // frame's edge.
  if (active < 0 || active >= count) return true;
  TRect R = GetTabRect(active);
  // When the active face is taller than the others, bottom tabs move up one pixel and right tabs
  // move left one pixel, toward the page.
  if (RectHeight(FD.TabRect) != RectHeight(FD.ActiveTabRect)) {
    if (FControl->TabPosition() == TTabPosition::tpBottom) R = Moved(R, 0, -1);
    if (FControl->TabPosition() == TTabPosition::tpRight) R = Moved(R, -1, 0);
  }
  return PaintSkinTab(FItems->ItemOfTab(active), R, C, true, active == FHotTab);
}

// ---- One tab ------------------------------------------------------------------------------

void TbsSkinTabs::PaintPlainFace(TBitmap* B, int32_t TW, int32_t TH, bool Active, bool MouseIn, bool Focused) {
  B->SetSize(TW, TH);
  TCanvas* C = B->Canvas();
  C->Brush()->SetStyle(TBrushStyle::bsSolid);
  const TRect all{0, 0, TW, TH};
  // Inactive faces have no outline and are filled with the hot fill only under the pointer. Active
  // faces take a fill by focus and a navy frame.
  if (!Active) {
    C->Brush()->SetColor(MouseIn ? PlainHotFill : clBtnFace);
    C->FillRect(all);
  } else {
    C->Brush()->SetColor(Focused ? PlainFocusFill : PlainHotFill);
    C->FillRect(all);
    C->Brush()->SetColor(clNavy);
    C->FrameRect(all);
  }
  // The control's font is copied each time, with the skin's charset when the skin has resource
  // strings.
  C->Font()->Assign(FControl->Font());
  if (SkinData != nullptr && SkinData->ResourceStrData() != nullptr)
    C->Font()->SetCharset(SkinData->ResourceStrData()->CharSet());
}

void TbsSkinTabs::ComposeSkinFace(TBitmap* B, int32_t TW, int32_t TH, bool Active, bool MouseIn, bool Focused) {
  // Hover counts only for inactive tabs, and a MouseInTabRect is needed before the source changes.
  const bool hot = MouseIn && !Active;
  TRect src = Active ? (Focused ? FD.FocusTabRect : FD.ActiveTabRect) : FD.TabRect;
  if (hot && !IsNullRect(FD.MouseInTabRect)) src = FD.MouseInTabRect;
  B->SetPixelFormat(TPixelFormat::pf24bit);
  // With no tab picture or an empty source rect the face is drawn plain. Its colours still come
  // from the description below.
  if (FTabPicture == nullptr || IsNullRect(src)) {
    PaintPlainFace(B, TW, TH, Active, MouseIn, Focused);
  } else if (FControl->TabHeight() > 0) {
    TBitmap face;
    BuildHSkinImage(FD.TabLeftOffset, FD.TabRightOffset, &face, FTabPicture, src, TW, RectHeight(FD.TabRect),
                    FD.TabStretchEffect);
    B->SetSize(TW, TH);
    B->Canvas()->StretchDraw(TRect{0, 0, TW, TH}, &face);
  } else {
    // Otherwise the face gets its source rect's height, not TH. For example, an 18-pixel TabRect
    // and a 20-pixel ActiveTabRect give inactive faces 18 high and an active face 20 high.
    BuildHSkinImage(FD.TabLeftOffset, FD.TabRightOffset, B, FTabPicture, src, TW, RectHeight(src), FD.TabStretchEffect);
  }
  // Bottom tabs reuse the top pictures turned upside down.
  if (FControl->TabPosition() == TTabPosition::tpBottom) FlipBitmapVertical(B);
  TFont* F = B->Canvas()->Font();
  F->Assign(FControl->Font());
  SetSkinControlFont(F, UseSkinFont, FD.FontName, FD.FontHeight, FD.FontStyle, FControl->Font(), SkinData);
  // The colour is picked by state: hot inactive tabs take MouseInFontColor, inactive tabs
  // FontColor, focused active tabs FocusFontColor, and other active tabs ActiveFontColor.
  F->SetColor(hot ? FD.MouseInFontColor
                  : (!Active ? FD.FontColor : (Focused ? FD.FocusFontColor : FD.ActiveFontColor)));
}

bool TbsSkinTabs::DrawContent(TBitmap* B, int32_t Item, int32_t TW, int32_t TH, bool Active, bool MouseIn) {
  TCanvas* C = B->Canvas();
  // The handler may free the control, these tabs with it: the paint ends.
  if (OnDrawSkinTab) return FControl->FireEvent(OnDrawSkinTab, Item, TRect{0, 0, TW, TH}, Active, MouseIn, C);
  TCustomImageList* images = FControl->Images();
  const String text = FItems->ItemText(Item);
  // The image list is used only when it has more entries than the item's index; the entry drawn is
  // the item's own image index.
  if (images != nullptr && Item < images->Count()) {
    DrawTabImageText(C, TW, TH, images, FItems->ItemImageIndex(Item), FItems->ItemEnabled(Item), text);
    return true;
  }
  String s = text;
  TRect r{0, 0, TW, TH};
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  // Without images the text is centred on one line over the whole face.
  DrawText(C->Handle(), s, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  return true;
}

bool TbsSkinTabs::PaintSkinTab(int32_t Item, const TRect& R, TCanvas* C, bool Active, bool MouseIn) {
  // Out-of-range items are skipped with true, because the control still stands.
  if (Item < 0 || Item >= FItems->ItemCount()) return true;
  const bool side = Vertical();
  // Side tabs compose their face lying down. For example, a 22x70 side rect gives a 70x22 face,
  // which DrawRotated turns back upright.
  const int32_t TW = side ? RectHeight(R) : RectWidth(R), TH = side ? RectWidth(R) : RectHeight(R);
  if (TW <= 0 || TH <= 0) return true;
  const bool focused = FControl->Focused();
  TBitmap B;
  if (Described())
    ComposeSkinFace(&B, TW, TH, Active, MouseIn, focused);
  else
    PaintPlainFace(&B, TW, TH, Active, MouseIn, focused);
  // The focus rect appears only on a skinned, active tab of a focused control, inset by
  // FocusOffsetX and FocusOffsetY on each side.
  if (Described() && FD.ShowFocus && focused && Active) {
    B.Canvas()->Brush()->SetStyle(TBrushStyle::bsSolid);
    B.Canvas()->Brush()->SetColor(SkinData->SkinColors.CBtnFace);
    B.Canvas()->DrawFocusRect(TRect{FD.FocusOffsetX, FD.FocusOffsetY, TW - FD.FocusOffsetX, TH - FD.FocusOffsetY});
  }
  // When false, the handler may have freed the control, so nothing more is touched.
  if (!DrawContent(&B, Item, TW, TH, Active, MouseIn)) return false;
  switch (FControl->TabPosition()) {
    case TTabPosition::tpLeft: DrawRotated(C, &B, R.Left, R.Top, true); break;
    case TTabPosition::tpRight: DrawRotated(C, &B, R.Left, R.Top, false); break;
    default: C->Draw(R.Left, R.Top, &B); break;
  }
  return true;
}

// ---- Hot tracking ---------------------------------------------------------------------------

bool TbsSkinTabs::DrawPlainHotState(int32_t Tab, bool Hot) {
  // Index -1, the active tab and out-of-range tabs are skipped with true, so the active tab never
  // shows a hot face.
  if (Tab < 0 || Tab == FControl->TabIndex() || Tab >= FItems->VisibleTabCount()) return true;
  GetSkinData();
  // Paints straight onto the control's canvas, outside a paint cycle.
  return PaintSkinTab(FItems->ItemOfTab(Tab), GetTabRect(Tab), FControl->Canvas(), false, Hot);
}

void TbsSkinTabs::TrackHotTab(int32_t X, int32_t Y) {
  FOldHotTab = FHotTab;
  FHotTab = -1;
  // The first tab containing the point wins. FHotItem changes only on a hit, and HotItem() hides
  // its stale value while FHotTab is -1.
  for (int32_t t = 0; t < FItems->VisibleTabCount(); ++t)
    if (PtInRect(GetTabRect(t), TPoint{X, Y})) {
      FHotTab = t;
      FHotItem = FItems->ItemOfTab(t);
      break;
    }
  if (FHotTab == FOldHotTab) return;
  // The old tab is cooled first; when that paint reports the control gone, the new tab is not
  // painted.
  if (DrawPlainHotState(FOldHotTab, false)) DrawPlainHotState(FHotTab, true);
}

void TbsSkinTabs::MouseLeave(TControl* Source) {
  // Leave notices passed up from children are ignored, so moving onto a child keeps the hot tab.
  if (Source != nullptr && Source != FControl) return;
  if (!DrawPlainHotState(FOldHotTab, false) || !DrawPlainHotState(FHotTab, false)) return;
  // The indices are reset only when both repaints report that the control still stands.
  FOldHotTab = FHotTab = -1;
}

// ---- The control's glue ---------------------------------------------------------------

void TbsSkinTabs::SetSkinData(TbsSkinData* Value, IbsSkinAware* Control) {
  ReplaceSkinDataReference(FControl, SkinData, Value);
  // The skin is applied at once only when Value holds a loaded skin and the control is not being
  // designed.
  if (Value != nullptr && !Value->Empty && !FControl->ComponentState().Contains(TComponentStateItem::csDesigning))
    Control->ChangeSkinData();
}

void TbsSkinTabs::WindowCreated() {
  if (SkinData != nullptr) SetTabSize(FControl->TabWidth(), TabSizeHeight());
}

void TbsSkinTabs::Notification(TComponent* AComponent, TOperation Operation) {
  // Clears the pointer when the skin data component is removed, so later calls do not reach it.
  if (Operation == TOperation::opRemove && AComponent == SkinData) SkinData = nullptr;
}

void TbsSkinTabs::ApplyTabSize(int32_t H) {
  // The order matters: the new size changes which tabs are hidden, so the scroller is placed after
  // it, and then the control repaints and lays out its pages again.
  SetTabSize(FControl->TabWidth(), H);
  PlaceScroller();
  FControl->Invalidate();
  FControl->Realign();
}

void TbsSkinTabs::SetTabsBGTransparent(bool Value) {
  // Setting the same value again causes no repaint.
  if (Value == TabsBGTransparent) return;
  TabsBGTransparent = Value;
  FControl->Invalidate();
}

void TbsSkinTabs::SetDefaultItemHeight(int32_t Value) {
  DefaultItemHeight = Value;
  GetSkinData();
  // With a description the tab height comes from the skin through TabSizeHeight, so only the
  // stored value changes.
  if (!Described()) ApplyTabSize(Value);
}

void TbsSkinTabs::Loaded() {
  GetSkinData();
  // With a description, loading leaves the tab size to WindowCreated.
  if (!Described()) ApplyTabSize(FControl->TabHeight() > 0 ? FControl->TabHeight() : DefaultItemHeight);
}

// The native answers are corrected after the inherited handling, so the
// pages move with the skin's frame.
void TbsSkinTabs::AfterWndProc(TMessage& Message, bool UseFrame, bool FreeInMultiLine) {
  switch (Message.Msg) {
    case TCM_ADJUSTRECT:
      // LParam points at the rectangle the native handling just filled in; a null pointer is left
      // alone.
      if (auto* r = reinterpret_cast<TRect*>(Message.LParam)) CorrectDisplayRect(*r, UseFrame);
      break;
    case TCM_GETITEMRECT:
      if (auto* r = reinterpret_cast<TRect*>(Message.LParam)) CorrectTabRect(*r);
      break;
    case WM_SIZE:
    // The native window makes its own scroller again when tabs come or go.
    case TCM_INSERTITEM:
    case TCM_DELETEITEM:
      // Multi-line controls are skipped here; only single-line rows get the scroller rebuilt.
      if (!FControl->MultiLine()) UpdateScroller(FreeInMultiLine);
      break;
    default: break;
  }
}
