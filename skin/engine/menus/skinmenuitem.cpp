/*
 * Paints and drives one entry of a popup window. The constructor takes the item's picture and
 * state rects from the skin description. MouseEnter, MouseLeave and Click update IsHot,
 * AutoSelected and SubmenuOpen and pass choices to the owning menu's ExecuteItem. StartEffect and
 * EffectTick step a hover transition on the window's effect timer, either an animation frame index
 * or a morph position between the normal and hot images, and repaint through the window's
 * RedrawItem. Draw renders the item, skinned or default, into an off-screen bitmap and copies it
 * to ItemRect; a false result means an owner-draw handler freed the menu.
 */
#include <algorithm>
#include <cstring>

#include "platform/gui/text.h"
#include "platform/rtl/strings.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/data/effectbmp.h"
#include "skin/engine/menus/skinmenus.h"

namespace {

constexpr TColor kDefaultHotFrame = TColor(0x800000);  // navy (0, 0, 128)
constexpr TColor kDefaultHotFill = TColor(182 | (189 << 8) | (210 << 16));

// Effects need skin data that is present, not empty and has effects enabled; CanMorph and
// CanAnimate test this on every call.
bool SkinUsable(const TbsSkinData* Skin) { return Skin != nullptr && !Skin->Empty && Skin->EnableSkinEffects(); }

}  // namespace

// ---- Creation and state ----------------------------------------------------------------

TbsSkinMenuItem::TbsSkinMenuItem(TbsSkinPopupWindow* AParent, TbsDataSkinMenuItem* AData, TMenuItem* AMenuItem)
    : ListWindow(AParent), Description(AData), SourceItem(AMenuItem) {
  // Without a description the item takes no picture and draws in the default look.
  if (Description == nullptr) return;
  FSkinRect = Description->SkinRect;
  FActiveSkinRect = Description->ActiveSkinRect;
  TbsSkinData* skin = ListWindow->WindowSkinData;
  const int32_t index = Description->ActivePictureIndex;
  // A picture index outside the skin's list empties both rects, so the skinned draw builds no
  // background image from it.
  if (skin != nullptr && index >= 0 && index < int32_t(skin->ActivePictures.size())) {
    SkinPicture = skin->ActivePictures[size_t(index)].get();
  } else {
    FSkinRect = NullRect();
    FActiveSkinRect = NullRect();
  }
}

int32_t TbsSkinMenuItem::ItemHeight() const {
  if (Description != nullptr)
    return IsSeparator() ? RectHeight(Description->DividerRect) : RectHeight(Description->SkinRect);
  // The default look uses a fixed 4-pixel separator, and the menu's DefMenuItemHeight (20 unless
  // changed) for other items.
  return IsSeparator() ? 4 : ListWindow->OwnerMenu()->DefMenuItemHeight;
}

bool TbsSkinMenuItem::CanMorph() const {
  return Description != nullptr && Description->Morphing && SkinUsable(ListWindow->WindowSkinData);
}

bool TbsSkinMenuItem::CanAnimate() const {
  return Description != nullptr && !IsNullRect(Description->AnimateSkinRect) && SkinUsable(ListWindow->WindowSkinData);
}

bool TbsSkinMenuItem::MorphPending() {
  // A hidden item with MorphPos above 0 scrolled away lit or mid-transition; resetting it here
  // means it reappears unlit.
  if (!Shown && MorphPos != 0) {
    IsHot = false;
    SubmenuOpen = false;
    MorphPos = 0;
  }
  // Pending while a lit item is below 1 or an unlit one is above 0; e.g. an unlit item at 0.4
  // needs two more steps.
  return Shown && ((IsHighlighted() && MorphPos < 1) || (!IsHighlighted() && MorphPos > 0));
}

void TbsSkinMenuItem::SetMorphPos(double Value) { MorphPos = std::clamp(Value, 0.0, 1.0); }

bool TbsSkinMenuItem::MorphStep() {
  // Steps of 0.2, clamped so that the last step lands exactly on 1 or 0, which MorphPending and
  // DrawSkinned compare with ==. Five ticks take an item from normal to fully hot.
  SetMorphPos(MorphPos + (IsHighlighted() ? 0.2 : -0.2));
  return ListWindow->RedrawItem(this);
}

bool TbsSkinMenuItem::StartEffect() {
  TTimer* timer = ListWindow->EffectTimer();
  // Animation takes precedence over morphing when a description allows both.
  if (Description != nullptr && CanAnimate()) {
    timer->SetInterval(uint32_t(Description->AnimateInterval));
    // An unlit item animates back only with InActiveAnimation; otherwise it jumps to frame 0, the
    // plain normal image.
    if (IsHighlighted() || Description->InActiveAnimation) {
      timer->SetEnabled(true);
    } else {
      FrameIndex = 0;
      return ListWindow->RedrawItem(this);
    }
  } else if (Description != nullptr && CanMorph()) {
    // Morph ticks come every 20 ms, so a full five-step transition takes about 100 ms.
    timer->SetInterval(20);
    timer->SetEnabled(true);
  } else {
    // No effect: repaint now and pass on whether the draw handler left the menu alive.
    return ListWindow->RedrawItem(this);
  }
  return true;
}

bool TbsSkinMenuItem::EffectTick() {
  // A draw handler freeing the menu is seen by the window's tick.
  if (CanMorph() && MorphPending()) {
    MorphStep();
    return true;
  }
  if (!CanAnimate()) return false;
  // Frames run from 1 to FrameCount. A lit item counts up to FrameCount + 1, one past the last
  // frame, where DrawSkinned shows the plain hot image; an unlit one counts down to 0. E.g. with
  // FrameCount 3: 0,1,2,3,4 while lit, then 4,3,2,1,0 after leaving.
  if (IsHighlighted() && FrameIndex <= Description->FrameCount) {
    ++FrameIndex;
  } else if (!IsHighlighted() && FrameIndex > 0) {
    --FrameIndex;
  } else {
    return false;
  }
  ListWindow->RedrawItem(this);
  return true;
}

bool TbsSkinMenuItem::MouseEnter(bool Kb) {
  IsHot = true;
  // Entering restarts the animation from frame 0.
  if (CanAnimate()) FrameIndex = 0;
  // A sibling whose submenu is open loses SubmenuOpen and repaints unlit; a false repaint means
  // the menu is gone, so the method stops.
  for (const auto& other : ListWindow->MenuItems)
    if (other.get() != this && other->SubmenuOpen) {
      other->SubmenuOpen = false;
      if (!other->StartEffect()) return false;
    }
  // An auto-selected item entered by the pointer only repaints and does not call ExecuteItem
  // again.
  if (AutoSelected && !Kb) {
    if (!StartEffect()) return false;
  } else if (SubmenuOpen) {
    if (!ListWindow->CloseSubmenusOf()) return false;
  } else {
    if (!StartEffect()) return false;
    ListWindow->OwnerMenu()->ExecuteItem(ListWindow, this, Kb, false);
  }
  if (ListWindow->Hint() != SourceItem->Hint()) ListWindow->SetHint(SourceItem->Hint());
  return true;
}

bool TbsSkinMenuItem::MouseLeave() {
  IsHot = false;
  // Leaving sets the animation to FrameCount + 1, so EffectTick counts down through every frame.
  if (CanAnimate()) FrameIndex = Description->FrameCount + 1;
  AutoSelected = false;
  // An item whose submenu is open stays lit and is not repainted when the pointer moves into its
  // submenu.
  if (!SubmenuOpen && !StartEffect()) return false;
  TbsSkinMenu* menu = ListWindow->OwnerMenu();
  // Leaving before the submenu timer fires cancels the pending open.
  if (menu->PendingItem == this) {
    menu->SubmenuTimer()->SetEnabled(false);
    menu->PendingItem = nullptr;
  }
  return true;
}

void TbsSkinMenuItem::Click(bool Kb) {
  AutoSelected = false;
  // Disabled items and items whose submenu is already open ignore the click.
  if (!SubmenuOpen && SourceItem->Enabled()) ListWindow->OwnerMenu()->ExecuteItem(ListWindow, this, Kb, true);
}

// ---- Painting -------------------------------------------------------------------------------

bool TbsSkinMenuItem::Draw(TCanvas* Cnvs) {
  if (!Shown) return true;
  return Description == nullptr ? DrawDefault(Cnvs) : DrawSkinned(Cnvs);
}

// Through a copy: the handler may free the menu, this window and item with
// it, and the menu item too.
bool TbsSkinMenuItem::FireDrawItem(TCanvas* Cnvs, const TRect& R, bool Hot) {
  const TMenuDrawItemEvent handler = SourceItem->OnDrawItem;
  return ListWindow->Survives([&] { handler(this, Cnvs, R, Hot); });
}

// Frames are cut from AnimateSkinRect as a strip, N counting from 1: vertical when the strip is
// taller than the normal image, else horizontal. E.g. a 60-high strip of 3 frames for a 20-high
// SkinRect gives frame 2 at Top+20..Top+40.
TRect TbsSkinMenuItem::FrameRect(int32_t N) const {
  const TRect& a = Description->AnimateSkinRect;
  // A FrameCount below 1 counts as 1, so the division is never by zero.
  const int32_t count = std::max(1, Description->FrameCount);
  if (RectHeight(a) > RectHeight(Description->SkinRect)) {
    const int32_t h = RectHeight(a) / count;
    return TRect{a.Left, a.Top + h * (N - 1), a.Right, a.Top + h * N};
  }
  const int32_t w = RectWidth(a) / count;
  return TRect{a.Left + w * (N - 1), a.Top, a.Left + w * N, a.Bottom};
}

bool TbsSkinMenuItem::DrawSkinned(TCanvas* Cnvs) {
  const int32_t w = RectWidth(ItemRect), h = RectHeight(ItemRect);
  // An empty item rect paints nothing and reports success.
  if (w <= 0 || h <= 0) return true;
  TBitmap b;
  b.SetSize(w, h);
  const TbsDataSkinMenuItem& d = *Description;
  if (IsSeparator()) {
    if (SkinPicture != nullptr)
      BuildHSkinImage(d.DividerLeftOffset, d.DividerRightOffset, &b, SkinPicture, d.DividerRect, w, h,
                      d.DividerStretchEffect);
  } else if (CanAnimate() && FrameIndex > 0 && FrameIndex <= d.FrameCount) {
    if (!DrawSkinnedItem(&b, IsHighlighted(), FrameIndex)) return false;
  } else if (!CanMorph() || (IsHighlighted() && MorphPos == 1) || (!IsHighlighted() && MorphPos == 0)) {
    if (!DrawSkinnedItem(&b, IsHighlighted(), 0)) return false;
  } else {
    // Mid-transition, both state images are built at full size and blended by MorphPos with the
    // skin's MorphKind; e1 then carries the blended image into b.
    TBitmap normal, hot;
    normal.SetSize(w, h);
    hot.SetSize(w, h);
    if (!DrawSkinnedItem(&normal, false, 0) || !DrawSkinnedItem(&hot, true, 0)) return false;
    auto e1 = TbsEffectBmp::CreateFromHandle(normal.Handle());
    auto e2 = TbsEffectBmp::CreateFromHandle(hot.Handle());
    MorphByKind(e1.get(), e2.get(), MorphPos, d.MorphKind);
    e1->Draw(b.Canvas()->Handle(), 0, 0);
  }
  // Everything is drawn off-screen first, so the canvas gets the finished item in one copy.
  Cnvs->Draw(ItemRect.Left, ItemRect.Top, &b);
  return true;
}

void TbsSkinMenuItem::SetItemFont(TCanvas* Cnvs, bool Skinned) {
  TbsSkinMenu* menu = ListWindow->OwnerMenu();
  TFont* f = Cnvs->Font();
  // The skin's font is used only when the item is skinned and UseSkinFont is on; otherwise the
  // menu's default font (Arial, 14 high unless changed).
  if (Skinned && menu->UseSkinFont) {
    f->SetName(Description->FontName);
    f->SetStyle(Description->FontStyle);
    f->SetHeight(Description->FontHeight);
  } else {
    f->Assign(menu->DefMenuItemFont());
  }
  TbsSkinData* skin = ListWindow->WindowSkinData;
  // The charset comes from the skin's resource strings when there are any, else from the default
  // font.
  if (skin != nullptr && skin->ResourceStrData() != nullptr)
    f->SetCharset(skin->ResourceStrData()->CharSet());
  else
    f->SetCharset(menu->DefMenuItemFont()->Charset());
}

TSize TbsSkinMenuItem::GlyphSize() {
  // A non-empty item bitmap takes precedence over the image list. An index outside the list gives
  // size 0, which DrawGlyph treats as no glyph.
  if (TBitmap* bmp = SourceItem->Bitmap(); bmp != nullptr && !bmp->Empty()) return TSize{bmp->Width(), bmp->Height()};
  TCustomImageList* images = ListWindow->ItemImages;
  const int32_t index = SourceItem->ImageIndex();
  if (images != nullptr && index >= 0 && index < images->Count()) return TSize{images->Width(), images->Height()};
  return TSize{0, 0};
}

bool TbsSkinMenuItem::DrawGlyph(TCanvas* Cnvs, int32_t X, int32_t Y, TColor FrameColor) {
  const TSize size = GlyphSize();
  if (size.cx == 0) return false;
  // A checked item with an image shows its check as a one-pixel frame around the image, not as a
  // tick.
  if (SourceItem->Checked()) {
    Cnvs->Brush()->SetStyle(TBrushStyle::bsClear);
    Cnvs->Pen()->SetColor(FrameColor);
    Cnvs->Rectangle(X - 1, Y - 1, X + size.cx + 1, Y + size.cy + 1);
  }
  if (TBitmap* bmp = SourceItem->Bitmap(); bmp != nullptr && !bmp->Empty())
    Cnvs->Draw(X, Y, bmp);
  else
    ListWindow->ItemImages->Draw(Cnvs, X, Y, SourceItem->ImageIndex(), SourceItem->Enabled());
  return true;
}

bool TbsSkinMenuItem::DrawSystemGlyph(TCanvas* Cnvs, int32_t X, int32_t Y, TColor Color) {
  using TGlyphPainter = void (*)(TCanvas*, int32_t, int32_t, TColor);
  // Items are matched by component name, not by caption; each tray name maps to the same painter
  // as its system-menu counterpart.
  static const std::pair<const char*, TGlyphPainter> kGlyphs[] = {
      {"BSF_CLOSE", DrawCloseGlyph},      {"TRAY_BSF_CLOSE", DrawCloseGlyph}, {"BSF_MINITEM", DrawMinimizeGlyph},
      {"BSF_MAXITEM", DrawMaximizeGlyph}, {"BSF_RESTORE", DrawRestoreGlyph},  {"TRAY_BSF_RESTORE", DrawRestoreGlyph},
      {"BSF_ROLLUP", DrawRollUpGlyph},    {"BSF_MINTOTRAY", DrawTrayGlyph}};
  const String& name = SourceItem->Name();
  for (const auto& [n, paint] : kGlyphs)
    if (name == n) {
      paint(Cnvs, X, Y, Color);
      return true;
    }
  return false;
}

void TbsSkinMenuItem::DrawTexts(TCanvas* Cnvs, const TRect& T, int32_t Glyph, int32_t Offset, int32_t Gap) {
  const int32_t centre = T.Top + RectHeight(T) / 2;
  const WideString caption = UTF8ToUTF16(SourceItem->Caption());
  TRect r{T.Left + Glyph, 0, T.Right - Gap, 0};
  // This pass only measures: DT_CALCRECT sets r's height for the caption in the width left after
  // the glyph column and the right gap.
  DrawTextWide(Cnvs, caption, r, DT_CALCRECT | DT_LEFT);
  const int32_t th = RectHeight(r);
  // The caption is centred vertically on T and shifted by Offset; e.g. T from 2 to 22 (centre 12)
  // with text 14 high gives top 5, bottom 19.
  r = TRect{r.Left + Offset, centre - th / 2, r.Right + Offset + 2, centre - th / 2 + th};
  DrawTextWide(Cnvs, caption, r, DT_CENTER | DT_SINGLELINE);
  if (SourceItem->ShortCut() != scNone) {
    const WideString sc = UTF8ToUTF16(ShortCutToText(SourceItem->ShortCut()));
    const int32_t sw = TextWidthW(Cnvs, sc);
    // The short-cut is right-aligned against the gap, on the caption's rows.
    TRect s{T.Right - Gap - sw, r.Top, T.Right - Gap, r.Bottom};
    DrawTextWide(Cnvs, sc, s, DT_LEFT | DT_SINGLELINE);
  }
  if (SourceItem->Count() > 0) {
    // A right-pointing arrow, 4 columns of 7, 5, 3 and 1 pixels.
    Cnvs->Pen()->SetColor(Cnvs->Font()->Color());
    const int32_t ax = T.Right - 7, ay = centre - 4;
    for (int32_t i = 0; i < 4; ++i) {
      Cnvs->MoveTo(ax + i, ay + i);
      Cnvs->LineTo(ax + i, ay + 7 - i);
    }
  }
}

bool TbsSkinMenuItem::DrawSkinnedItem(TBitmap* B, bool Hot, int32_t Frame) {
  const TbsDataSkinMenuItem& d = *Description;
  const int32_t w = RectWidth(ItemRect), h = RectHeight(ItemRect);
  TRect source = Hot ? FActiveSkinRect : FSkinRect;
  bool stretch = Hot ? d.StretchEffect : d.InActiveStretchEffect;
  // Animation frames come from the strip; an unlit frame takes the hot stretch setting when only
  // that one is on.
  if (Frame > 0) {
    source = FrameRect(Frame);
    if (!Hot && !d.InActiveStretchEffect && d.StretchEffect) stretch = true;
  }
  if (SkinPicture != nullptr && !IsNullRect(source))
    BuildHSkinImage(d.ItemLeftOffset, d.ItemRightOffset, B, SkinPicture, source, w, RectHeight(source), stretch);
  B->SetSize(w, h);
  TCanvas* c = B->Canvas();
  const bool images = ListWindow->ItemImages != nullptr;
  // g is the glyph column that the caption skips: none when the skin has an ImageRect, the
  // window's GlyphColumn with an image list, else 16.
  const int32_t g = !IsNullRect(d.ImageRect) ? 0 : (images ? ListWindow->GlyphColumn : 16);
  TRect t = d.TextRect;
  // The text rect grows by the item's extra width over the skin's design width; e.g. a 120-wide
  // SkinRect in a 200-wide item adds 80 to TextRect.Right.
  t.Right += w - RectWidth(d.SkinRect);
  SetItemFont(c, true);
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  c->Font()->SetColor(Hot ? d.ActiveFontColor : (SourceItem->Enabled() ? d.FontColor : d.UnEnabledFontColor));
  // An owner-draw handler replaces caption, glyph and mark; the skin background is already in B.
  if (SourceItem->OnDrawItem) return FireDrawItem(c, t, Hot);
  DrawTexts(c, t, g, 4, 16);
  TColor color = c->Font()->Color();
  if (d.UseImageColor) color = Hot ? d.ActiveImageColor : d.ImageColor;
  const int32_t centre = t.Top + RectHeight(t) / 2;
  const TSize gs = GlyphSize();
  int32_t x, y;
  // Without an ImageRect the glyph sits 2 pixels into the text rect, centred vertically; with one
  // it is centred in that rect.
  if (IsNullRect(d.ImageRect)) {
    x = t.Left + 2;
    y = centre - gs.cy / 2;
  } else {
    x = d.ImageRect.Left + (RectWidth(d.ImageRect) - gs.cx) / 2;
    y = d.ImageRect.Top + (RectHeight(d.ImageRect) - gs.cy) / 2;
  }
  if (DrawGlyph(c, x, y, color)) return true;
  // No glyph: the mark goes 4 pixels above the text centre, or 4 left and 4 up from the
  // ImageRect's centre.
  if (IsNullRect(d.ImageRect)) {
    y = centre - 4;
  } else {
    x = d.ImageRect.Left + RectWidth(d.ImageRect) / 2 - 4;
    y = d.ImageRect.Top + RectHeight(d.ImageRect) / 2 - 4;
  }
  DrawMark(c, x, y, x, y + 1, color, false);
  return true;
}

void TbsSkinMenuItem::DrawMark(TCanvas* Cnvs, int32_t X, int32_t Y, int32_t RX, int32_t RY, TColor Color,
                               bool SquareDot) {
  // A named system-menu item always gets its caption-button glyph, checked or not; otherwise
  // unchecked items get no mark.
  if (DrawSystemGlyph(Cnvs, X, Y, Color) || !SourceItem->Checked()) return;
  if (!SourceItem->RadioItem()) {
    DrawCheckMark(Cnvs, X + (SquareDot ? 1 : 0), Y, Color);
  } else if (SquareDot) {
    DrawRadioDot(Cnvs, RX, RY, Color);
  } else {
    // A filled 6 x 6 circle.
    Cnvs->Pen()->SetColor(Color);
    Cnvs->Brush()->SetStyle(TBrushStyle::bsSolid);
    Cnvs->Brush()->SetColor(Color);
    Cnvs->Ellipse(RX, RY, RX + 6, RY + 6);
    Cnvs->Brush()->SetStyle(TBrushStyle::bsClear);
  }
}

bool TbsSkinMenuItem::DrawDefault(TCanvas* Cnvs) {
  const int32_t w = RectWidth(ItemRect), h = RectHeight(ItemRect);
  if (w <= 0 || h <= 0) return true;
  TBitmap b;
  b.SetSize(w, h);
  TCanvas* c = b.Canvas();
  // s is the width of the glyph column: the window's GlyphColumn with an image list, else 19.
  const int32_t s = ListWindow->ItemImages != nullptr ? ListWindow->GlyphColumn : 19;
  SetItemFont(c, false);
  // A separator is never filled as hot.
  const bool hot = IsHighlighted() && !IsSeparator();
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  // When hot, the whole item is filled and framed; otherwise the glyph column gets button face and
  // the rest window colour.
  if (hot) {
    c->Brush()->SetColor(kDefaultHotFill);
    c->FillRect(TRect{0, 0, w, h});
    c->Brush()->SetColor(kDefaultHotFrame);
    c->FrameRect(TRect{0, 0, w, h});
    c->Font()->SetColor(clWindowText);
  } else {
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(TRect{0, 0, s + 1, h});
    c->Brush()->SetColor(clWindow);
    c->FillRect(TRect{s + 1, 0, w, h});
    c->Font()->SetColor(SourceItem->Enabled() ? clWindowText : clBtnShadow);
  }
  if (IsSeparator()) {
    c->Pen()->SetColor(clBtnShadow);
    // The separator line starts at the glyph column's edge, halfway down the item.
    c->MoveTo(s, h / 2);
    c->LineTo(w, h / 2);
  } else if (!DrawDefaultContent(c, TRect{2, 2, w - 2, h - 2}, s)) {
    return false;
  }
  Cnvs->Draw(ItemRect.Left, ItemRect.Top, &b);
  return true;
}

bool TbsSkinMenuItem::DrawDefaultContent(TCanvas* Cnvs, const TRect& I, int32_t S) {
  Cnvs->Brush()->SetStyle(TBrushStyle::bsClear);
  if (SourceItem->OnDrawItem) return FireDrawItem(Cnvs, I, IsHighlighted());
  // The caption starts after the S-wide column, with no offset and a 19-pixel gap kept for the
  // short-cut and arrow.
  DrawTexts(Cnvs, I, S, 0, 19);
  const int32_t centre = I.Top + RectHeight(I) / 2;
  const TColor color = Cnvs->Font()->Color();
  // Without a glyph the default look uses the square-dot radio mark at (left + 3, centre - 3).
  if (!DrawGlyph(Cnvs, I.Left + 2, centre - GlyphSize().cy / 2, color))
    DrawMark(Cnvs, I.Left + 2, centre - 4, I.Left + 3, centre - 3, color, true);
  return true;
}
