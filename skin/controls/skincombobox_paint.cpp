// TbsSkinCustomComboBox: the control image, its drop-down button and the
// shown item, plain and skinned.
#include "platform/rtl/arith.h"
#include "skin/controls/arrowbuttons.h"
#include "skin/controls/listboxdraw.h"
#include "skin/controls/skincombobox.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"

namespace {

// Font color that DrawSkinItem puts over the state color whenever the box is disabled; the
// skinned-look test counts this same value in the item area and expects none of the skin's font
// color there.
constexpr TColor clDisabledItemText = TColor(0x808080);

// The part of C under R, for an item without a picture of its own.
void CopyArea(TBitmap* B, TCanvas* C, const TRect& R) {
  // Only R's top-left is used and the size comes from B, so in DrawSkinItem, where B's height can
  // come from an item picture rather than from R, the copy spans B's height and not R's.
  B->Canvas()->CopyRect(TRect{0, 0, B->Width(), B->Height()}, C,
                        TRect{R.Left, R.Top, R.Left + B->Width(), R.Top + B->Height()});
}

// The names are tried in this order and the first one that exists ends the search, so a found
// description that is not a button description gives nullptr rather than a try with the next name;
// nullptr also when none of the three exists.
TbsDataSkinButtonControl* ComboButtonDescription(TbsSkinData* SkinData) {
  for (const char* name : {"combobutton", "editbutton", "resizebutton"}) {
    const int32_t index = SkinDescriptionIndex(SkinData, name);
    if (index != -1) return dynamic_cast<TbsDataSkinButtonControl*>(SkinData->ControlDescriptions[size_t(index)].get());
  }
  return nullptr;
}

}  // namespace

// While the list is open it tracks the pointer and keys, but the box keeps painting
// FPrevItemIndex, the item it had when the list opened, so nothing under the list flickers; the
// test ShownItemStaysWhileTheListTracks draws index 1 while the list is on 6.
int32_t TbsSkinCustomComboBox::ShownIndex() const {
  return GetDroppedDown() ? FPrevItemIndex : const_cast<TbsSkinCustomComboBox*>(this)->ItemIndex();
}

void TbsSkinCustomComboBox::CreateControlDefaultImage(TBitmap* B) {
  // CalcRects runs first so FButtonRect and FItemAreaRect fit the current size before anything is
  // drawn from them.
  CalcRects();
  // FItemState is rebuilt on each paint from focus alone and is what OnComboBoxDrawItem receives.
  FItemState = Focused() ? TOwnerDrawState{TOwnerDrawStateItem::odFocused} : TOwnerDrawState{};
  TCanvas* C = B->Canvas();
  const TRect R{0, 0, Width(), Height()};
  C->Brush()->SetColor(clBtnFace);
  // A face fill, a one-pixel shadow frame, then the inner fill inset by two pixels leaves a
  // one-pixel face ring between frame and field: PlainGeometry probes shadow at 0,0, face at 1,1
  // and the field at 50,10.
  C->FillRect(R);
  C->Brush()->SetColor(clBtnShadow);
  C->FrameRect(R);
  C->Brush()->SetColor(FDefaultColor);
  C->FillRect(TRect{2, 2, R.Right - 2, R.Bottom - 2});
  DrawButton(C);
  // With an edit part the edit shows the text, so only the frame and button are drawn here.
  if (FEdit == nullptr) DrawDefaultItem(C);
}

void TbsSkinCustomComboBox::CreateControlSkinImage(TBitmap* B) {
  CalcRects();
  // Without a skin picture the plain look is drawn instead, which runs CalcRects again.
  if (FPicture == nullptr) return CreateControlDefaultImage(B);
  FItemState = Focused() ? TOwnerDrawState{TOwnerDrawStateItem::odFocused} : TOwnerDrawState{};
  const bool hot = Hot();
  if (!FUseSkinSize)
    BuildStretchedSkinImage(B, FPicture, hot ? FActiveSkinRect : FSkinRect, FSkinClientRect, true);
  else if (hot)  // composed as the normal look is, so a box taller than the skin's is filled
    CreateSkinImageFrom(B, FPicture, FActiveSkinRect);
  else
    TbsSkinCustomControl::CreateControlSkinImage(B);
  TCanvas* C = B->Canvas();
  // With the skin's own size the button comes from fixed state rects in the same picture; a freely
  // sized box builds its button from a button description.
  if (FUseSkinSize)
    DrawButton(C);
  else
    DrawSkinButton(C);
  // The edit part's enabled state is brought in line with the box on each skinned paint; after
  // that the edit draws the text, so no item is painted.
  if (FEdit != nullptr && FEdit->Enabled() != Enabled()) FEdit->SetEnabled(Enabled());
  if (FEdit != nullptr) return;
  if (FUseSkinSize)
    DrawSkinItem(C);
  else
    DrawStretchItem(C);
}

// ---- The button -----------------------------------------------------------------------------

void TbsSkinCustomComboBox::DrawButton(TCanvas* C) {
  // Pressed only while the pointer is still over the button, so dragging off a held button draws
  // it unpressed.
  const bool pressed = FButtonDown && FMouseInButton;
  if (FSkinIndex == -1 || FPicture == nullptr) {
    DrawPlainPartFrame(C, FButtonRect, pressed, FMouseInButton);
    DrawArrow(C, FButtonRect, Enabled() ? clBlack : clBtnShadow, 4);
    return;
  }
  // In the normal state src stays null and nothing is copied: the button already in the base image
  // shows. A disabled box without its own rect falls through to the pressed and hot choice.
  TRect src;
  if (!Enabled() && !IsNullRect(FSUnEnabledButtonRect))
    src = FSUnEnabledButtonRect;
  else if (pressed)
    src = FSDownButtonRect;
  else if (FMouseInButton)
    src = FSActiveButtonRect;
  if (!IsNullRect(src)) C->CopyRect(FButtonRect, FPicture->Canvas(), src);
}

// A freely sized button from the skin's first button description of the
// three names, with an arrow or the description's marker image.
void TbsSkinCustomComboBox::DrawSkinButton(TCanvas* C) {
  TbsDataSkinButtonControl* D = ComboButtonDescription(FSkinData);
  TBitmap* picture = D != nullptr ? SkinActivePicture(FSkinData, D->PictureIndex) : nullptr;
  const TRect& R = FButtonRect;
  // With no description, no picture or an empty button rect nothing is drawn and the base image's
  // button area stays.
  if (picture == nullptr || R.Width() <= 0 || R.Height() <= 0) return;
  const bool pressed = FButtonDown && FMouseInButton, hot = FMouseInButton;
  // Missing state rects fall back in a chain: active to normal, down to active.
  const TRect active = IsNullRect(D->ActiveSkinRect) ? D->SkinRect : D->ActiveSkinRect;
  const TRect down = IsNullRect(D->DownSkinRect) ? active : D->DownSkinRect;
  const TRect src = pressed ? down : (hot ? active : D->SkinRect);
  TBitmap image;
  image.SetSize(R.Width(), R.Height());
  // dW and dH are how much the button is larger than the description's rect; the right and bottom
  // corner points and the client rect's right and bottom move by them, the left-top stays. For the
  // 17 by 26 button of the stretched test and a 17 by 16 description rect, dW is 0 and dH 10.
  const int32_t dW = R.Width() - RectWidth(D->SkinRect), dH = R.Height() - RectHeight(D->SkinRect);
  const TPoint NRT{D->RightTopPoint.X + dW, D->RightTopPoint.Y};
  const TPoint NLB{D->LeftBottomPoint.X, D->LeftBottomPoint.Y + dH};
  const TPoint NRB{D->RightBottomPoint.X + dW, D->RightBottomPoint.Y + dH};
  const TRect NCR{D->ClientRect.Left, D->ClientRect.Top, D->ClientRect.Right + dW, D->ClientRect.Bottom + dH};
  BuildSkinImage(D->LeftTopPoint, D->RightTopPoint, D->LeftBottomPoint, D->RightBottomPoint, D->ClientRect,
                 D->LeftTopPoint, NRT, NLB, NRB, NCR, &image, picture, src, image.Width(), image.Height(), true,
                 D->LeftStretch, D->TopStretch, D->RightStretch, D->BottomStretch, D->StretchEffect, D->StretchType);
  TCanvas* IC = image.Canvas();
  // Without a marker rect an arrow in the state's font color is drawn, none at all when disabled;
  // pressed shifts it two pixels down.
  if (IsNullRect(D->MenuMarkerRect)) {
    if (Enabled()) {
      const TColor color = pressed ? D->DownFontColor : (hot ? D->ActiveFontColor : D->FontColor);
      const int32_t dy = pressed ? 2 : 0;
      DrawArrow(IC, TRect{0, dy, image.Width(), image.Height() + dy}, color, 4);
    }
  } else {
    // The marker comes from the box's own picture, not the description's, with each state rect
    // used only when it is set.
    TRect mark = D->MenuMarkerRect;
    if (pressed && !IsNullRect(D->MenuMarkerDownRect))
      mark = D->MenuMarkerDownRect;
    else if (hot && !IsNullRect(D->MenuMarkerActiveRect))
      mark = D->MenuMarkerActiveRect;
    TBitmap marker;
    marker.SetSize(RectWidth(mark), RectHeight(mark));
    marker.Canvas()->CopyRect(TRect{0, 0, marker.Width(), marker.Height()}, FPicture->Canvas(), mark);
    // The fixed transparent color lets the button face show around the marker.
    marker.SetTransparentMode(TTransparentMode::tmFixed);
    marker.SetTransparentColor(D->MenuMarkerTransparentColor);
    marker.SetTransparent(true);
    // Centered with Div halving the leftover: a 17-wide image and a 7-wide marker give x = 5; a
    // press moves it one pixel down.
    const int32_t x = Div(image.Width() - marker.Width(), 2);
    const int32_t y = Div(image.Height() - marker.Height(), 2) + (pressed ? 1 : 0);
    IC->Draw(x, y, &marker);
  }
  C->Draw(R.Left, R.Top, &image);
}

// ---- The shown item ------------------------------------------------------------------------

void TbsSkinCustomComboBox::SetItemFont(TCanvas* C, bool Skinned) {
  TFont* f = C->Font();
  // The plain look takes the control font's name, style and height but not its color; the callers
  // set the color afterwards.
  if (!Skinned) {
    f->SetName(Font()->Name());
    f->SetStyle(Font()->Style());
    f->SetHeight(Font()->Height());
  } else if (FUseSkinFont) {
    f->SetName(FSkinFontName);
    f->SetStyle(FSkinFontStyle);
    f->SetHeight(FSkinFontHeight);
  } else {
    f->Assign(DefaultFont());
  }
  // The charset comes from the skin's resource strings when present, else from the default font,
  // whatever branch set the rest.
  if (FSkinData != nullptr && FSkinData->ResourceStrData() != nullptr)
    f->SetCharset(FSkinData->ResourceStrData()->CharSet());
  else
    f->SetCharset(DefaultFont()->Charset());
}

void TbsSkinCustomComboBox::DrawDefaultItem(TCanvas* C) {
  const TRect& A = FItemAreaRect;
  // The item is drawn into a bitmap of the area's size and blitted in one step; an empty area
  // draws nothing.
  if (A.Width() <= 0 || A.Height() <= 0) return;
  TBitmap b;
  b.SetSize(A.Width(), A.Height());
  TCanvas* c = b.Canvas();
  SetItemFont(c, false);
  const bool focused = Focused();
  c->Brush()->SetColor(focused ? clHighlight : FDefaultColor);
  c->Font()->SetColor(focused ? clHighlightText : DefaultFont()->Color());
  c->FillRect(TRect{0, 0, b.Width(), b.Height()});
  // A false result means the draw handler may have freed the box, so nothing more may touch it;
  // with no item shown the result is true and the filled field is still drawn.
  if (!DrawShownItem(c, b.Width(), b.Height(), TRect{2, 0, b.Width() - 2, b.Height()}, false)) return;
  // The focus rect goes over the item content, around the whole area.
  if (focused) c->DrawFocusRect(TRect{0, 0, b.Width(), b.Height()});
  C->Draw(A.Left, A.Top, &b);
}

void TbsSkinCustomComboBox::DrawSkinItem(TCanvas* C) {
  const TRect& A = FItemAreaRect;
  const int32_t w = A.Width();
  // Width is always the area's; height comes from the normal item picture, else the focus picture,
  // else the area.
  const int32_t h = !IsNullRect(FSItemRect)       ? RectHeight(FSItemRect)
                    : !IsNullRect(FFocusItemRect) ? RectHeight(FFocusItemRect)
                                                  : A.Height();
  if (w <= 0 || h <= 0) return;
  TBitmap b;
  b.SetSize(w, h);
  const bool focused = Focused(), hot = Hot();
  TRect src = FSItemRect;
  bool stretch = FItemStretchEffect;
  // Focus wins over hot even when its rect is null, which then copies the underlying canvas; hot
  // uses the active picture only when it is set.
  if (focused) {
    src = FFocusItemRect;
    stretch = FFocusItemStretchEffect;
  } else if (hot && !IsNullRect(FActiveItemRect)) {
    src = FActiveItemRect;
  }
  if (IsNullRect(src))
    CopyArea(&b, C, A);
  else
    BuildHSkinImage(FItemLeftOffset, FItemRightOffset, &b, FPicture, src, w, h, stretch);
  TRect T = FItemTextRect;
  // The text rect widens by what the area has over the item picture (or the skin client rect): an
  // area 95 wide and an 80-wide item picture add 15 to T.Right.
  T.Right += w - (IsNullRect(FSItemRect) ? RectWidth(FSkinClientRect) : RectWidth(FSItemRect));
  TCanvas* c = b.Canvas();
  SetItemFont(c, true);
  c->Font()->SetColor(focused ? FFocusFontColor : (hot ? FActiveFontColor : FFontColor));
  if (!Enabled()) c->Font()->SetColor(clDisabledItemText);
  if (!FinishSkinItem(c, b, T)) return;
  C->Draw(A.Left, A.Top, &b);
}

void TbsSkinCustomComboBox::DrawStretchItem(TCanvas* C) {
  const TRect& A = FItemAreaRect;
  const int32_t w = A.Width(), h = A.Height();
  // Here the bitmap always takes the area's full height, unlike the skin-size look.
  if (w <= 0 || h <= 0) return;
  TBitmap b;
  b.SetSize(w, h);
  const bool focused = Focused(), hot = Hot();
  // The text area of a state picture smaller than "itemrect" shrinks with it.
  auto client = [this](const TRect& Src) {
    TRect R = FItemTextRect;
    const int32_t dW = RectWidth(Src) - RectWidth(FSItemRect), dH = RectHeight(Src) - RectHeight(FSItemRect);
    if (dW < 0) R.Right += dW;
    if (dH < 0) R.Top += dH;
    return R;
  };
  // A focused box with no focus picture falls to the last branch, since the normal picture is only
  // used when not focused.
  if (focused && !IsNullRect(FFocusItemRect)) {
    TRect CR = client(FFocusItemRect);
    // The focus picture's client area is inset one pixel on each side before stretching.
    InflateRect(CR, -1, -1);
    BuildStretchedSkinImage(&b, FPicture, FFocusItemRect, CR, true);
  } else if (!focused && hot && !IsNullRect(FActiveItemRect)) {
    BuildStretchedSkinImage(&b, FPicture, FActiveItemRect, client(FActiveItemRect), true);
  } else if (!focused && !IsNullRect(FSItemRect)) {
    BuildStretchedSkinImage(&b, FPicture, FSItemRect, FItemTextRect, true);
  } else {
    CopyArea(&b, C, A);
  }
  TRect T = FItemTextRect;
  T.Right += w - (IsNullRect(FSItemRect) ? RectWidth(FSkinClientRect) : RectWidth(FSItemRect));
  // T.Bottom also grows by how much taller the box is than the skin rect.
  T.Bottom += Height() - RectHeight(FSkinRect);
  TCanvas* c = b.Canvas();
  SetItemFont(c, true);
  c->Font()->SetColor(focused ? FFocusFontColor : (hot ? FActiveFontColor : FFontColor));
  if (!FinishSkinItem(c, b, T)) return;
  C->Draw(A.Left, A.Top, &b);
}

// The text (or the box's own drawing) over an item picture.
bool TbsSkinCustomComboBox::FinishSkinItem(TCanvas* c, TBitmap& b, const TRect& T) {
  // A clear brush keeps the item picture visible under the text.
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  return DrawShownItem(c, b.Width(), b.Height(), T, true);
}

bool TbsSkinCustomComboBox::DrawShownItem(TCanvas* C, int32_t W, int32_t H, const TRect& T, bool Skinned) {
  const int32_t index = ShownIndex();
  // Out of range, including -1, nothing is drawn and true is returned so the caller still blits
  // its background.
  if (index < 0 || index >= Items()->Count()) return true;
  // The handler may free the box: the paint ends.
  if (OnComboBoxDrawItem) return FireEvent(OnComboBoxDrawItem, C, index, W, H, T, FItemState);
  // The skinned focus rect is drawn with a solid brush in the skin's button face color, and the
  // brush is cleared again for the text.
  if (Skinned && Focused() && FShowFocus) {
    C->Brush()->SetStyle(TBrushStyle::bsSolid);
    C->Brush()->SetColor(FSkinData->SkinColors.CBtnFace);
    C->DrawFocusRect(TRect{0, 0, W, H});
    C->Brush()->SetStyle(TBrushStyle::bsClear);
  }
  DrawItemContent(C, index, T);
  return true;
}

void TbsSkinCustomComboBox::DrawItemContent(TCanvas* C, int32_t Index, TRect T) {
  if (TCustomImageList* images = Images()) {
    // A set ImageIndex gives every item the same image; otherwise the item's index picks it, and
    // an index past the list's end leaves the text where it was.
    const int32_t n = ImageIndex() >= 0 ? ImageIndex() : Index;
    if (n < images->Count()) {
      // The image is vertically centered in T and the text starts two pixels after it.
      images->Draw(C, T.Left, T.Top + Div(T.Height() - images->Height(), 2), n, true);
      T.Left += images->Width() + 2;
    }
  }
  const String text = Items()->Strings(Index);
  if (TabWidths()->Count() > 0)
    DrawTabbedText(C, text, TabWidths(), 0, T);
  else
    DrawRectText(C, text, T);
}
