/*
 * Draws and drives the objects of a skinned main menu bar: top-level items and the buttons of a
 * maximised MDI child. The bar calls Draw and the mouse operations. Each object keeps its own
 * IsHot, IsDown and MouseIn flags and a MorphPos from 0 (normal look) to 1 (hot look), and asks
 * the bar to redraw it or to start its morph or animation timer, whose ticks come back as
 * MorphStep or AnimStep. Items place themselves in Draw after the previous item's right edge, so
 * they are drawn in list order. Handlers that may free the bar run through Survives, and on false
 * nothing touches the object again.
 */
#include "skin/engine/menus/menubarobjects.h"

#include <algorithm>

#include "platform/gui/text.h"
#include "platform/rtl/strings.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/data/effectbmp.h"
#include "skin/engine/menus/skinmainmenubar.h"

namespace {

constexpr TColor kNavy = TColor(0x800000);
constexpr TColor kPressedFill = TColor(133 | (146 << 8) | (181 << 16));
constexpr TColor kHotFill = TColor(182 | (189 << 8) | (210 << 16));

// Skin effects such as morphing and frame animation are used only with a loaded, non-empty skin
// that has them enabled; otherwise objects repaint straight to their final look.
bool SkinUsable(const TbsSkinData* Skin) { return Skin != nullptr && !Skin->Empty && Skin->EnableSkinEffects(); }

// Converts a rectangle in Control's client coordinates to screen coordinates and keeps its size;
// drop-downs are anchored to the result.
TRect ScreenRect(TControl* Control, const TRect& R) {
  const TPoint p = Control->ClientToScreen(TPoint{R.Left, R.Top});
  return TRect{p.X, p.Y, p.X + RectWidth(R), p.Y + RectHeight(R)};
}

// The plain look of an object: navy frame and fill when pressed or hot,
// button face otherwise.
void FillPlainState(TCanvas* C, int32_t W, int32_t H, bool Pressed, bool Hot) {
  C->Brush()->SetStyle(TBrushStyle::bsSolid);
  if (Pressed || Hot) {
    C->Brush()->SetColor(Pressed ? kPressedFill : kHotFill);
    C->FillRect(TRect{0, 0, W, H});
    C->Brush()->SetColor(kNavy);
    C->FrameRect(TRect{0, 0, W, H});
  } else {
    C->Brush()->SetColor(clBtnFace);
    C->FillRect(TRect{0, 0, W, H});
  }
}

// Two images of one size blended by the hover transition into Target at (X, Y).
void DrawMorphed(TCanvas* Target, int32_t X, int32_t Y, TBitmap* Normal, TBitmap* Hot, double Pos, TbsMorphKind Kind) {
  // Both bitmaps are wrapped as effect images and the blend is written into the first one, which
  // is then drawn at (X, Y).
  auto e1 = TbsEffectBmp::CreateFromHandle(Normal->Handle());
  auto e2 = TbsEffectBmp::CreateFromHandle(Hot->Handle());
  MorphByKind(e1.get(), e2.get(), Pos, Kind);
  e1->Draw(Target->Handle(), X, Y);
}

}  // namespace

// ---- TbsMenuBarObject ----------------------------------------------------------------------

TbsMenuBarObject::TbsMenuBarObject(TbsSkinMainMenuBar* AOwner, TbsDataSkinObject* AData) : OwnerBar(AOwner) {
  // Without skin data the object keeps its defaults: no picture, empty rects and morphing off.
  if (AData == nullptr) return;
  SkinPicture = SkinActivePicture(OwnerBar->SkinData(), AData->ActivePictureIndex);
  ObjectName = AData->SectionName;
  NormalRect = AData->SkinRect;
  // The hot and pressed looks both start as the active image; buttons later replace PressedRect
  // with their own down image.
  HotRect = AData->ActiveSkinRect;
  PressedRect = AData->ActiveSkinRect;
  // BarRect starts as the skin rect and is replaced when an item places itself.
  BarRect = AData->SkinRect;
  // Without a hot image there is nothing to morph to.
  MorphEnabled = AData->Morphing && !IsNullRect(AData->ActiveSkinRect);
  TransitionKind = AData->MorphKind;
}

// Morphing needs both the object's own flag and a usable skin, so turning skin effects off stops
// transitions at once.
bool TbsMenuBarObject::CanMorph() const { return MorphEnabled && SkinUsable(OwnerBar->SkinData()); }

// Clamping keeps MorphPos inside 0..1 even when a step overshoots, so the end tests in
// MorphPending and in the painters are met.
void TbsMenuBarObject::SetMorphPos(double Value) { MorphPos = std::clamp(Value, 0.0, 1.0); }

void TbsMenuBarObject::MorphStep() {
  // Each timer tick moves a fifth of the way, so from 0 the hot look is reached after five ticks,
  // and leaving walks back the same way.
  SetMorphPos(MorphPos + (IsHot ? 0.2 : -0.2));
  OwnerBar->RedrawObject(this);
}

bool TbsMenuBarObject::MorphPending() const {
  // A pressed object that has a pressed image shows that image instead, so its transition counts
  // as done; otherwise the transition runs until MorphPos reaches 1 while hot or 0 while not.
  return (!IsDown || IsNullRect(PressedRect)) && ((IsHot && MorphPos < 1) || (!IsHot && MorphPos > 0));
}

void TbsMenuBarObject::StartEffect() {
  // The timer's ticks perform the steps; without morphing the new hot or normal look is drawn now.
  if (CanMorph())
    OwnerBar->MorphTimer()->SetEnabled(true);
  else
    OwnerBar->RedrawObject(this);
}

void TbsMenuBarObject::MouseEnter() {
  MouseIn = true;
  IsHot = true;
  StartEffect();
}

void TbsMenuBarObject::MouseLeave() {
  MouseIn = false;
  IsHot = false;
  StartEffect();
}

// ---- TbsSkinMainMenuBarItem: state --------------------------------------------------------------

TbsSkinMainMenuBarItem::TbsSkinMainMenuBarItem(TbsSkinMainMenuBar* AOwner, TbsDataSkinMainMenuItem* AData)
    : TbsMenuBarObject(AOwner, AData), Skinned(AData != nullptr) {
  // Skinned records whether skin data was given; without it the item uses DrawDefault and the
  // bar's default font.
  if (AData == nullptr) return;
  ItemFontName = AData->FontName;
  ItemFontHeight = AData->FontHeight;
  ItemFontStyle = AData->FontStyle;
  DisabledColor = AData->UnEnabledFontColor;
  NormalColor = AData->FontColor;
  HotColor = AData->ActiveFontColor;
  PressedColor = AData->DownFontColor;
  TextArea = AData->TextRect;
  ItemPressedRect = AData->DownRect;
  // The pressed image falls back to the active image and then to the normal one, so a pressed item
  // has a source rect whenever the skin gives any.
  if (IsNullRect(ItemPressedRect)) ItemPressedRect = AData->ActiveSkinRect;
  if (IsNullRect(ItemPressedRect)) ItemPressedRect = AData->SkinRect;
  LeftCap = AData->ItemLeftOffset;
  RightCap = AData->ItemRightOffset;
  CapStretch = AData->StretchEffect;
  AnimRect = AData->AnimateSkinRect;
  AnimFrames = AData->FrameCount;
  AnimInterval = AData->AnimateInterval;
  InactiveAnim = AData->InActiveAnimation;
}

bool TbsSkinMainMenuBarItem::CanAnimate() const {
  // Frame animation needs skin data, an animation strip, at least one frame and a usable skin; it
  // takes precedence over morphing in StartEffect and DrawSkinned.
  return Skinned && !IsNullRect(AnimRect) && AnimFrames > 0 && SkinUsable(OwnerBar->SkinData());
}

void TbsSkinMainMenuBarItem::StartEffect() {
  if (!CanAnimate()) return TbsMenuBarObject::StartEffect();
  TTimer* timer = OwnerBar->AnimTimer();
  // A zero or negative interval from the skin becomes 1 ms.
  timer->SetInterval(uint32_t(std::max(1, AnimInterval)));
  timer->SetEnabled(true);
}

bool TbsSkinMainMenuBarItem::AnimStep() {
  if (!CanAnimate()) return false;
  // Frames are 1-based. While hot, the index climbs to AnimFrames + 1, one past the strip, where
  // DrawSkinned no longer draws a frame and shows the hot image; while not hot, it falls to 0, the
  // normal image. With 4 frames the hot run is 1, 2, 3, 4, 5, and the next call returns false.
  if (IsHot && FrameIndex <= AnimFrames)
    ++FrameIndex;
  else if (!IsHot && FrameIndex > 0)
    --FrameIndex;
  else
    return false;
  OwnerBar->RedrawObject(this);
  return true;
}

// ---- TbsSkinMainMenuBarItem: placement and painting -------------------------------------------

void TbsSkinMainMenuBarItem::SetItemFont(TCanvas* Cnvs) const {
  TFont* f = Cnvs->Font();
  TbsSkinMainMenuBar* bar = OwnerBar;
  // The skin's font is used only when the bar asks for it; the charset comes from the skin's
  // string resources when they exist, else from the bar's default item font.
  if (Skinned && bar->UseSkinFont()) {
    f->SetName(ItemFontName);
    f->SetStyle(ItemFontStyle);
    f->SetHeight(ItemFontHeight);
  } else {
    f->Assign(bar->DefItemFont());
  }
  TbsSkinData* skin = bar->SkinData();
  if (skin != nullptr && skin->ResourceStrData() != nullptr)
    f->SetCharset(skin->ResourceStrData()->CharSet());
  else
    f->SetCharset(bar->DefItemFont()->Charset());
}

TSize TbsSkinMainMenuBarItem::CaptionSize(TCanvas* Cnvs) const {
  // With DT_CALCRECT nothing is drawn: the empty rect grows to the single-line caption's extent in
  // the current font, so the font must be set first. An item without a source item measures an
  // empty caption.
  TRect r{0, 0, 0, 0};
  DrawTextWide(Cnvs, UTF8ToUTF16(SourceItem != nullptr ? SourceItem->Caption() : String()), r,
               DT_CALCRECT | DT_SINGLELINE);
  return TSize{RectWidth(r), RectHeight(r)};
}

bool TbsSkinMainMenuBarItem::Place(TCanvas* Cnvs) {
  TbsSkinMainMenuBar* bar = OwnerBar;
  const TRect& area = bar->ItemsArea();
  int32_t left = area.Left;
  // Scans back to the nearest preceding item; objects below ButtonCount are not looked at. A
  // predecessor whose right edge is still 0 has not been placed, and this item then starts at the
  // left of the items area.
  const int32_t self = bar->IndexOfObject(this);
  for (int32_t i = self - 1; i >= bar->ButtonCount(); --i)
    if (auto* prev = dynamic_cast<TbsSkinMainMenuBarItem*>(bar->Objects(i))) {
      if (prev->BarRect.Right != 0) left = prev->BarRect.Right;
      break;
    }
  SetItemFont(Cnvs);
  const int32_t cw = CaptionSize(Cnvs).cx;
  // A skinned item keeps the skin's frame around the text area and swaps the text width for the
  // caption's: normal 60 wide, text area 40 and caption 30 give 60 - 40 + 30 + 2 = 52. Plain items
  // pad the caption by 12 and take the area's full height.
  if (Skinned)
    BarRect = TRect{left, area.Top, left + RectWidth(NormalRect) - RectWidth(TextArea) + cw + 2,
                    area.Top + RectHeight(NormalRect)};
  else
    BarRect = TRect{left, area.Top, left + cw + 12, area.Bottom};
  // With ScrollMenu the last 5 pixels of the area are kept free.
  const int32_t limit = area.Right - (bar->ScrollMenu() ? 5 : 0);
  if (BarRect.Right > limit) {
    bar->FHasHiddenItems = true;
    // Only the pass that hides the item saves IsEnabled; later passes would otherwise save the
    // false it was just given. A hidden item is disabled so MouseDown ignores it, and the bar is
    // told that items are hidden.
    if (ShownInBar) {
      SavedEnabled = IsEnabled;
      IsEnabled = false;
      ShownInBar = false;
    }
    return false;
  }
  // Back in view, the item gets its saved enabled state again.
  if (!ShownInBar) {
    ShownInBar = true;
    IsEnabled = SavedEnabled;
  }
  return true;
}

void TbsSkinMainMenuBarItem::Draw(TCanvas* Cnvs) {
  // Placement runs on every draw, so position and visibility follow the current items area and
  // caption on each paint.
  if (!Place(Cnvs)) return;
  if (Skinned)
    DrawSkinned(Cnvs);
  else
    DrawDefault(Cnvs);
}

TRect TbsSkinMainMenuBarItem::FrameRect(int32_t N) const {
  // Frames lie in one strip, stacked downward when the strip is taller than the normal image and
  // side by side otherwise. A 100-high strip of 4 frames gives 25-pixel frames, frame 2 spanning
  // Top + 25 to Top + 50. The count is at least 1, so there is no division by zero.
  const int32_t count = std::max(1, AnimFrames);
  if (RectHeight(AnimRect) > RectHeight(NormalRect)) {
    const int32_t h = RectHeight(AnimRect) / count;
    return TRect{AnimRect.Left, AnimRect.Top + h * (N - 1), AnimRect.Right, AnimRect.Top + h * N};
  }
  const int32_t w = RectWidth(AnimRect) / count;
  return TRect{AnimRect.Left + w * (N - 1), AnimRect.Top, AnimRect.Left + w * N, AnimRect.Bottom};
}

void TbsSkinMainMenuBarItem::DrawItemImage(TCanvas* Target, TBitmap* B, const TRect& Source, bool HotStyle) {
  const int32_t w = RectWidth(BarRect), h = RectHeight(BarRect);
  B->SetSize(w, h);
  TCanvas* c = B->Canvas();
  // A transparent bar shows its own background behind normal items, copied from Target under
  // BarRect; other looks are built from Source in the skin picture at the item's size, using the
  // cap offsets and stretching only for hot looks when CapStretch is set.
  if (OwnerBar->FItemTransparent && Source == NormalRect)
    c->CopyRect(TRect{0, 0, w, h}, Target, BarRect);
  else
    BuildHSkinImage(LeftCap, RightCap, B, SkinPicture, Source, w, h, HotStyle && CapStretch);
  B->SetSize(w, h);
  SetItemFont(c);
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  const bool enabled = SourceItem == nullptr || SourceItem->Enabled();
  // Caption colour goes by priority: pressed, then hot, then normal for an enabled menu item, else
  // the disabled colour.
  c->Font()->SetColor(IsDown ? PressedColor : HotStyle ? HotColor : enabled ? NormalColor : DisabledColor);
  // The caption's own width from the text area's left, centred over it.
  const TSize ext = CaptionSize(c);
  TRect r{TextArea.Left, TextArea.Top, TextArea.Left + ext.cx + 2, TextArea.Bottom};
  DrawTextWide(c, UTF8ToUTF16(SourceItem != nullptr ? SourceItem->Caption() : String()), r,
               DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void TbsSkinMainMenuBarItem::DrawSkinned(TCanvas* Cnvs) {
  // Without a normal image, a text area or a picture, the item draws nothing.
  if (IsNullRect(NormalRect) || IsNullRect(TextArea) || SkinPicture == nullptr) return;
  TBitmap b;
  // Looks in order of precedence: pressed, an animation frame, a running transition, hot, normal.
  if (IsDown) {
    DrawItemImage(Cnvs, &b, ItemPressedRect, true);
  } else if (CanAnimate() && FrameIndex >= 1 && FrameIndex <= AnimFrames) {
    DrawItemImage(Cnvs, &b, FrameRect(FrameIndex), true);
  } else if (CanMorph() && ((IsHot && MorphPos != 1) || (!IsHot && MorphPos != 0))) {
    TBitmap hot;
    DrawItemImage(Cnvs, &b, NormalRect, false);
    DrawItemImage(Cnvs, &hot, HotRect, true);
    DrawMorphed(Cnvs, BarRect.Left, BarRect.Top, &b, &hot, MorphPos, TransitionKind);
    return;
  } else if (IsHot) {
    DrawItemImage(Cnvs, &b, IsNullRect(HotRect) ? NormalRect : HotRect, true);
  } else {
    DrawItemImage(Cnvs, &b, NormalRect, false);
  }
  Cnvs->Draw(BarRect.Left, BarRect.Top, &b);
}

void TbsSkinMainMenuBarItem::DrawDefault(TCanvas* Cnvs) {
  const int32_t w = RectWidth(BarRect), h = RectHeight(BarRect);
  if (w <= 0 || h <= 0) return;
  TBitmap b;
  b.SetSize(w, h);
  TCanvas* c = b.Canvas();
  // The plain look treats MouseIn as hot, and a pressed caption moves one pixel right and down.
  FillPlainState(c, w, h, IsDown, MouseIn);
  c->Font()->Assign(OwnerBar->DefItemFont());
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  const TSize ext = CaptionSize(c);
  const int32_t shift = IsDown ? 1 : 0;
  // Centres the caption vertically: h = 20 and a 14-high caption give a top of 3, or 4 when
  // pressed.
  const int32_t top = (h - ext.cy) / 2 + shift;
  TRect r{shift, top, w + shift, top + ext.cy};
  DrawTextWide(c, UTF8ToUTF16(SourceItem != nullptr ? SourceItem->Caption() : String()), r, DT_CENTER | DT_SINGLELINE);
  Cnvs->Draw(BarRect.Left, BarRect.Top, &b);
}

// ---- TbsSkinMainMenuBarItem: mouse protocol -----------------------------------------------------

bool TbsSkinMainMenuBarItem::LeaveOtherHotItem() {
  // Every other hot item gets its MouseLeave, whose handlers may free the bar; Survives reports
  // that, and the loop stops before it touches the freed list.
  for (int32_t i = 0; i < OwnerBar->ItemCount(); ++i) {
    TbsSkinMainMenuBarItem* other = OwnerBar->Items(i);
    if (other != this && other->IsHot && !OwnerBar->Survives([other] { other->MouseLeave(); })) return false;
  }
  return true;
}

void TbsSkinMainMenuBarItem::ReleaseOtherDownItem() {
  for (int32_t i = 0; i < OwnerBar->ItemCount(); ++i) {
    TbsSkinMainMenuBarItem* other = OwnerBar->Items(i);
    if (other != this && other->IsDown) other->SetDown(false);
  }
}

void TbsSkinMainMenuBarItem::MouseEnter() {
  // An item that is down has its drop-down open, and moving onto another item hands that open
  // state over to it.
  bool otherDown = false;
  for (int32_t i = 0; i < OwnerBar->ItemCount(); ++i)
    if (OwnerBar->Items(i) != this && OwnerBar->Items(i)->IsDown) otherDown = true;
  if (otherDown) {
    // The open drop-down follows the mouse to this item.
    ReleaseOtherDownItem();
    MouseIn = true;
    IsHot = true;
    if (CanMorph()) MorphPos = 1;
    SetDown(true);
    return;
  }
  if (!LeaveOtherHotItem()) return;
  MouseIn = true;
  IsHot = true;
  StartEffect();
  // FireEvent returns false when the handler freed the bar, and the hint is then left alone;
  // otherwise the bar's hint follows the source item's and is set only when it differs.
  if (!OwnerBar->FireEvent(OwnerBar->OnItemMouseEnter, SourceItem)) return;
  if (SourceItem != nullptr && OwnerBar->Hint() != SourceItem->Hint()) OwnerBar->SetHint(SourceItem->Hint());
}

void TbsSkinMainMenuBarItem::MouseLeave() {
  IsHot = false;
  MouseIn = false;
  // Without InactiveAnim the strip is not played backward: the item drops to the normal image at
  // once.
  if (CanAnimate() && !InactiveAnim) {
    FrameIndex = 0;
    OwnerBar->RedrawObject(this);
  }
  if (CanMorph() && IsDown) MorphPos = 0;
  StartEffect();
  // Through a copy: the handler may free the bar, and itself with it.
  OwnerBar->FireEvent(OwnerBar->OnItemMouseLeave, SourceItem);
}

void TbsSkinMainMenuBarItem::MouseDown(int32_t, int32_t, TMouseButton Button) {
  TbsSkinForm* form = OwnerBar->SkinForm();
  // Only an enabled item clicked with the left button, on a bar with a skin form, reacts.
  if (Button != TMouseButton::mbLeft || !IsEnabled || form == nullptr) return;
  // An item with sub-items opens its drop-down; the others end any main menu mode and open skin
  // menu, then run their command.
  if (HasChildren()) return SetDown(true);
  // The form's events may free its component or this bar.
  bool stands = true;
  if (form->MainMenuMode() && (!OwnerBar->Survives([&] { stands = form->EndMainMenuMode(); }) || !stands)) return;
  // Through the form, so that the hooks and events of the menu state end too.
  if (form->SkinMenuOpen() && (!OwnerBar->Survives([&] { stands = form->SkinMenuClosed(); }) || !stands)) return;
  if (CanMorph())
    StartEffect();
  else
    OwnerBar->RedrawObject(this);
  if (SourceItem == nullptr) return;
  TMenu* menu = SourceItem->GetParentMenu();
  // The parent menu gets the first chance to handle the command; when there is none or it
  // declines, the item's own Click runs.
  if (menu == nullptr || !menu->DispatchCommand(SourceItem->Command())) SourceItem->Click();
}

void TbsSkinMainMenuBarItem::SetDown(bool Value) {
  if (Value) {
    IsDown = true;
    // A pressed item shows its hot end at once, without a transition.
    MorphPos = 1;
    OwnerBar->RedrawObject(this);
    // The form's component or the bar its handler frees opens no menu.
    TbsSkinForm* form = OwnerBar->SkinForm();
    bool stands = true;
    // OnMainMenuEnter fires only when the form is not yet in main menu mode, so moving the open
    // drop-down between items does not fire it again.
    if (form != nullptr && !form->MainMenuMode() &&
        (!OwnerBar->Survives([&] { stands = form->FireEvent(form->OnMainMenuEnter, OwnerBar); }) || !stands))
      return;
    OpenMenu();
    return;
  }
  IsDown = false;
  IsHot = false;
  if (CanAnimate()) {
    // With InactiveAnim the index is put one past the last frame and the timer plays the strip
    // backward to 0; otherwise the normal image shows at once.
    if (InactiveAnim) {
      FrameIndex = AnimFrames + 1;
      StartEffect();
    } else {
      FrameIndex = 0;
      OwnerBar->RedrawObject(this);
    }
  } else if (CanMorph()) {
    // A morphing item starts from the hot end with IsHot off, so the timer fades it back to
    // normal.
    MorphPos = 1;
    StartEffect();
  } else {
    OwnerBar->RedrawObject(this);
  }
}

void TbsSkinMainMenuBarItem::OpenMenu() {
  TbsSkinForm* form = OwnerBar->SkinForm();
  if (form == nullptr || SourceItem == nullptr) return;
  const TRect anchor = ScreenRect(OwnerBar, BarRect);
  bool opened = false;
  // When SkinMenuOpened refuses or frees the bar, no menu opens; otherwise main menu mode begins
  // before the popup is shown.
  if (!OwnerBar->Survives([&] { opened = form->SkinMenuOpened(); }) || !opened) return;
  form->StartMainMenuMode();
  form->SkinMenu()->Popup(nullptr, OwnerBar->SkinData(), OwnerBar->PopupToUp(), SourceItem, anchor, 0);
}

// ---- TbsSkinMainMenuBarButton -----------------------------------------------------------------

TbsSkinMainMenuBarButton::TbsSkinMainMenuBarButton(TbsSkinMainMenuBar* AOwner, TbsDataSkinButton* AData,
                                                   uint8_t ACommand)
    : TbsMenuBarObject(AOwner, AData), Skinned(AData != nullptr), ButtonCommand(ACommand) {
  if (AData == nullptr) return;
  // Buttons press with their own down image, replacing the active image the base set.
  PressedRect = AData->DownRect;
  // Standard-button skin data carries its own command, which overrides ACommand.
  if (auto* std = dynamic_cast<TbsDataSkinStdButton*>(AData)) ButtonCommand = uint8_t(std->Command);
}

void TbsSkinMainMenuBarButton::Draw(TCanvas* Cnvs) {
  // Without skin data or a picture the button draws its plain glyph.
  if (!Skinned || SkinPicture == nullptr) return DrawDefault(Cnvs);
  TCanvas* picture = SkinPicture->Canvas();
  // The pressed image shows only while the mouse is still over the pressed button; dragging off
  // shows the normal or hot look again.
  if (IsDown && !IsNullRect(PressedRect) && MouseIn) {
    Cnvs->CopyRect(BarRect, picture, PressedRect);
  } else if (CanMorph() && ((IsHot && MorphPos != 1) || (!IsHot && MorphPos != 0))) {
    // Both images are cut at the normal image's size, so the hot image is taken at that size too.
    const int32_t w = RectWidth(NormalRect), h = RectHeight(NormalRect);
    TBitmap normal, hot;
    normal.SetSize(w, h);
    hot.SetSize(w, h);
    normal.Canvas()->CopyRect(TRect{0, 0, w, h}, picture, NormalRect);
    hot.Canvas()->CopyRect(TRect{0, 0, w, h}, picture, HotRect);
    DrawMorphed(Cnvs, BarRect.Left, BarRect.Top, &normal, &hot, MorphPos, TransitionKind);
  } else {
    Cnvs->CopyRect(BarRect, picture, IsHot && !IsNullRect(HotRect) ? HotRect : NormalRect);
  }
}

void TbsSkinMainMenuBarButton::DrawDefault(TCanvas* Cnvs) {
  const int32_t w = RectWidth(BarRect), h = RectHeight(BarRect);
  if (w <= 0 || h <= 0) return;
  TBitmap b;
  b.SetSize(w, h);
  TCanvas* c = b.Canvas();
  const bool pressed = IsDown && MouseIn;
  FillPlainState(c, w, h, pressed, MouseIn);
  const TColor color = IsEnabled ? clBtnText : clBtnShadow;
  // Glyphs sit near the centre and move one pixel right and down when pressed: with w = 16 the
  // left is 3, or 4 when pressed.
  const int32_t x = w / 2 - (pressed ? 4 : 5), y = h / 2 - (pressed ? 3 : 4);
  switch (ButtonCommand) {
    case 0: DrawCloseGlyph(c, x, y, color); break;
    case 1: DrawRestoreGlyph(c, x, y, color); break;
    case 2: DrawMinimizeGlyph(c, x, y, color); break;
    case 3: DrawSysMenuGlyph(c, x, y, color); break;
    default: break;
  }
  Cnvs->Draw(BarRect.Left, BarRect.Top, &b);
}

void TbsSkinMainMenuBarButton::MouseEnter() {
  // While pressed, entering only marks the button hot, and the system-menu button, whose popup is
  // open, is not even redrawn.
  if (IsDown && (IsSysMenuButton() || CanMorph())) {
    MouseIn = true;
    IsHot = true;
    if (!IsSysMenuButton()) OwnerBar->RedrawObject(this);
    return;
  }
  TbsMenuBarObject::MouseEnter();
}

void TbsSkinMainMenuBarButton::MouseLeave() {
  // A pressed system-menu button keeps its pressed state while its popup is open; leaving only
  // clears the hover flags.
  if (IsDown && IsSysMenuButton()) {
    if (CanMorph()) MorphPos = 1;
    IsHot = false;
    MouseIn = false;
  } else if (IsDown && CanMorph()) {
    IsHot = false;
    MouseIn = false;
    OwnerBar->RedrawObject(this);
  } else {
    TbsMenuBarObject::MouseLeave();
  }
}

void TbsSkinMainMenuBarButton::MouseDown(int32_t, int32_t, TMouseButton Button) {
  // Presses on a button that is already down are ignored. The system-menu button acts on the press
  // by opening its popup; the others act on release.
  if (!IsEnabled || Button != TMouseButton::mbLeft || IsDown) return;
  IsDown = true;
  if (CanMorph() && !IsNullRect(PressedRect)) MorphPos = 1;
  OwnerBar->RedrawObject(this);
  if (IsSysMenuButton()) DoCommand();
}

void TbsSkinMainMenuBarButton::MouseUp(int32_t, int32_t, TMouseButton Button) {
  if (!IsEnabled || Button != TMouseButton::mbLeft) return;
  // The system-menu button acted on the press, so its release changes nothing.
  if (IsSysMenuButton()) return;
  IsDown = false;
  OwnerBar->RedrawObject(this);
  if (CanMorph()) StartEffect();
  // The command runs only if the release happens over the button, so dragging off before releasing
  // cancels it.
  if (IsHot) DoCommand();
}

void TbsSkinMainMenuBarButton::DblClick() {
  if (!IsSysMenuButton()) return;
  // A double-click on the system-menu button closes the maximised child, after its popup has been
  // closed.
  TbsSkinForm* child = OwnerBar->MaximizedChildSkinForm();
  TbsSkinForm* form = OwnerBar->SkinForm();
  if (child == nullptr || form == nullptr) return;
  // The menu's handlers may free the child as well.
  const TComponentRef<TCustomForm> closing(child->OwnerForm());
  // A freed form, a refused menu close or a child that is gone stops the close.
  if (!form->Survives([form] { form->SkinMenu()->CloseMenu(); }) || !form->SkinMenuClosed() || !closing) return;
  closing->Close();
}

void TbsSkinMainMenuBarButton::DoCommand() {
  TbsSkinForm* child = OwnerBar->MaximizedChildSkinForm();
  // Every command needs a maximised child; without one the button does nothing.
  if (child == nullptr) return;
  switch (ButtonCommand) {
    case 0: child->OwnerForm()->Close(); break;
    // Restore and minimise pass 0 and 1 to the child's SetWindowState.
    case 1: child->SetWindowState(0); break;
    case 2: child->SetWindowState(1); break;
    case 3: {
      TbsSkinForm* form = OwnerBar->SkinForm();
      if (form == nullptr) return;
      // The bar is repainted first so its pressed look is on screen before the popup runs; the
      // menus' own skin data is preferred over the form's.
      OwnerBar->Repaint();
      TMenuItem* items = child->GetSysMenuItems();
      TbsSkinData* skin = form->MenusSkinData() != nullptr ? form->MenusSkinData() : form->SkinData();
      bool opened = false;
      if (!OwnerBar->Survives([&] { opened = form->SkinMenuOpened(); }) || !opened) return;
      form->SkinMenu()->Popup(OwnerBar, skin, OwnerBar->PopupToUp(), items, ScreenRect(OwnerBar, BarRect), 0);
      break;
    }
    default: break;
  }
}
