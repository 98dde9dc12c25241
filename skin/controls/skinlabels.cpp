/*
 * Skinned labels draw through the platform label with a font and colours copied from the skin's
 * standard-label description. TbsLabelSkin holds the skin reference and the description index.
 * LookUp reruns before each paint and measurement, so the index follows the current skin data. The
 * custom label's DoDrawText asks the subclass's PrepareFont for the canvas font, adds ellipsis
 * flags, and hands the text to DrawLabelText, which embosses disabled text. The standard label
 * adds ellipsis, the link label adds hover colours and a shell open, and the text label draws and
 * sizes a string list itself.
 */
#include "skin/controls/skinlabels.h"

#include <algorithm>

#include "platform/gui/gdi.h"
#include "platform/gui/syscolors.h"
#include "platform/gui/text.h"
#include "platform/gui/windows.h"
#include "platform/shellapi/shellapi.h"
#include "platform/vcl/messages.h"

namespace {

// Text in the font's colour, or embossed in the highlight and shadow
// colours (the skin's when skinned) while disabled.
void DrawLabelText(TCanvas* C, const String& Text, TRect& Rect, uint32_t Flags, bool Enabled, bool Ellipsis,
                   const TbsLabelSkin& Skin) {
  // The colour is read from the canvas font before any pass, so both embossed passes can change
  // the DC colour without losing it.
  const TColor textColor = C->Font()->Color();
  HDC dc = C->Handle();
  SetBkMode(dc, TRANSPARENT);
  auto draw = [&](TRect& R, TColor Color) {
    SetTextColor(dc, ColorToRGB(Color));
    String s = Text;
    if (Ellipsis)
      DrawTextEx(dc, s, &R, Flags, nullptr);
    else
      DrawText(dc, s, &R, Flags);
  };
  // Measuring (DT_CALCRECT) or enabled text takes one pass in the font colour, so a measurement of
  // a disabled label returns the same rectangle as an enabled one.
  if (Enabled || (Flags & DT_CALCRECT) != 0) {
    draw(Rect, textColor);
    return;
  }
  // The highlight copy goes one pixel right and down first; the shadow pass at Rect then covers
  // most of it, leaving highlight only along the lower-right edges of each glyph.
  TRect shifted{Rect.Left + 1, Rect.Top + 1, Rect.Right + 1, Rect.Bottom + 1};
  draw(shifted, Skin.Skinned() ? Skin.SkinData->SkinColors.CBtnHighLight : clBtnHighlight);
  draw(Rect, Skin.Skinned() ? Skin.SkinData->SkinColors.CBtnShadow : clBtnShadow);
}

}  // namespace

// ---- TbsLabelSkin ----------------------------------------------------------------------

TbsLabelSkin::TbsLabelSkin() : DefaultFont(CreateSkinDefaultFont()) {}

// An index is kept even when the description is of another kind; Skinned() then reads true while
// the font fields keep whatever they held before.
void TbsLabelSkin::LookUp() {
  Index = SkinDescriptionIndex(SkinData, SkinDataName);
  if (Index == -1) return;
  // The cast to size_t comes only after the -1 check has returned, so a missing description never
  // indexes the list.
  auto* D = dynamic_cast<TbsDataSkinStdLabelControl*>(SkinData->ControlDescriptions[size_t(Index)].get());
  if (D == nullptr) return;
  FontName = D->FontName;
  FontStyle = D->FontStyle;
  FontHeight = D->FontHeight;
  FontColor = D->FontColor;
  ActiveFontColor = D->ActiveFontColor;
}

// ---- TbsSkinCustomLabel ------------------------------------------------------------------

TbsSkinCustomLabel::TbsSkinCustomLabel(TComponent* AOwner) : TCustomLabel(AOwner) { SetTransparent(true); }

// A null Value only drops the reference; ChangeSkinData, with its look-up, resize and repaint,
// runs only for a real skin.
void TbsSkinCustomLabel::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkin.SkinData, Value);
  if (Value != nullptr) ChangeSkinData();
}

// A new skin may bring a new font height, so an auto-sized label is measured again before the
// repaint.
void TbsSkinCustomLabel::ChangeSkinData() {
  FSkin.LookUp();
  if (AutoSize()) AdjustSize();
  Repaint();
}

void TbsSkinCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomLabel::Notification(AComponent, Operation);
  // Clearing Index as well makes Skinned() false, so PrepareFont stops reading fonts and colours
  // from skin data that is being removed.
  if (Operation == TOperation::opRemove && AComponent == FSkin.SkinData) {
    FSkin.SkinData = nullptr;
    FSkin.Index = -1;
  }
}

void TbsSkinCustomLabel::Paint() {
  FSkin.LookUp();
  TCustomLabel::Paint();
}

// An empty caption measures as one space; a disabled label is embossed in
// the highlight and shadow colours (the skin's when skinned).
void TbsSkinCustomLabel::DoDrawText(TRect& Rect, uint32_t Flags) {
  String text = GetLabelText();
  // An empty caption, or a lone "&" that draws nothing while accelerators show, is measured as "
  // ", so an auto-sized label keeps the height of one line.
  if ((Flags & DT_CALCRECT) != 0 && (text.empty() || (ShowAccelChar() && text == "&"))) text = String(1, ' ');
  // Without accelerators, DT_NOPREFIX makes each '&' draw as itself rather than underline the next
  // letter.
  if (!ShowAccelChar()) Flags |= DT_NOPREFIX;
  const uint32_t ellipsis = EllipsisFlag();
  Flags |= ellipsis;
  TCanvas* C = Canvas();
  PrepareFont(C->Font());
  // A non-zero ellipsis flag selects the DrawTextEx path in DrawLabelText.
  DrawLabelText(C, text, Rect, Flags, Enabled(), ellipsis != 0, FSkin);
}

// ---- TbsSkinStdLabel ---------------------------------------------------------------------

TbsSkinStdLabel::TbsSkinStdLabel(TComponent* AOwner) : TbsSkinCustomLabel(AOwner) {}

void TbsSkinStdLabel::SetEllipsType(TbsEllipsType Value) {
  if (Value == FEllipsType) return;
  FEllipsType = Value;
  Invalidate();
}

// Any other value, bsetNone included, adds no flag, so the text is simply clipped.
uint32_t TbsSkinStdLabel::EllipsisFlag() const {
  switch (FEllipsType) {
    case TbsEllipsType::bsetEndEllips: return DT_END_ELLIPSIS;
    case TbsEllipsType::bsetPathEllips: return DT_PATH_ELLIPSIS;
    default: return 0;
  }
}

void TbsSkinStdLabel::PrepareFont(TFont* F) {
  // Unskinned, the label uses the default font when UseSkinFont is set, otherwise its own Font.
  // Skinned, it starts from its own Font, lays the skin font over it, then picks the skin colour
  // or the Font colour.
  if (!FSkin.Skinned()) {
    F->Assign(FSkin.UseSkinFont ? FSkin.DefaultFont.get() : Font());
    return;
  }
  F->Assign(Font());
  SetSkinControlFont(F, FSkin.UseSkinFont, FSkin.FontName, FSkin.FontHeight, FSkin.FontStyle, Font(), FSkin.SkinData);
  F->SetColor(FUseSkinColor ? FSkin.FontColor : Font()->Color());
}

// ---- TbsSkinLinkLabel --------------------------------------------------------------------

TbsSkinLinkLabel::TbsSkinLinkLabel(TComponent* AOwner) : TbsSkinCustomLabel(AOwner) {
  // The default font is underlined and copied into Font, so a new link shows underlined whether or
  // not it uses the skin font.
  TFontStyles underlined;
  underlined.Include(TFontStyle::fsUnderline);
  FSkin.DefaultFont->SetStyle(underlined);
  Font()->Assign(FSkin.DefaultFont.get());
  SetCursor(crHandPoint);
}

void TbsSkinLinkLabel::SetUseUnderLine(bool Value) {
  if (Value == FUseUnderLine) return;
  FUseUnderLine = Value;
  Repaint();
}

void TbsSkinLinkLabel::PrepareFont(TFont* F) {
  if (!FSkin.Skinned()) {
    F->Assign(FSkin.UseSkinFont ? FSkin.DefaultFont.get() : Font());
    // Unskinned, hover takes FDefaultActiveFontColor; skinned, the next branch picks the skin's
    // active or normal colour.
    if (FPointerInside) F->SetColor(FDefaultActiveFontColor);
  } else {
    F->Assign(Font());
    SetSkinControlFont(F, FSkin.UseSkinFont, FSkin.FontName, FSkin.FontHeight, FSkin.FontStyle, Font(), FSkin.SkinData);
    F->SetColor(FPointerInside ? FSkin.ActiveFontColor : FSkin.FontColor);
  }
  // Underline follows only FUseUnderLine and Enabled, replacing whatever the font had. A disabled
  // link is never underlined, even with a skin font style that has underline.
  TFontStyles style = F->Style();
  if (FUseUnderLine && Enabled())
    style.Include(TFontStyle::fsUnderline);
  else
    style.Exclude(TFontStyle::fsUnderline);
  F->SetStyle(style);
}

void TbsSkinLinkLabel::Click() {
  // The OnClick handler may free the label; self then reads unassigned and FURL is not read.
  TComponentRef<TbsSkinLinkLabel> self(this);
  TbsSkinCustomLabel::Click();
  if (self && !FURL.empty()) ShellExecute(nullptr, "open", FURL.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TbsSkinLinkLabel::Dispatch(TMessage& Message) {
  const bool hover = Message.Msg == CM_MOUSEENTER || Message.Msg == CM_MOUSELEAVE;
  // The news goes on to the parent, whose handler may free the label.
  if (!Survives([&] { TbsSkinCustomLabel::Dispatch(Message); }) || !hover) return;
  // At design time the hover state is not tracked, so the designer shows the normal colour.
  if (ComponentState().Contains(TComponentStateItem::csDesigning)) return;
  // Enter sets the hover state and leave clears it; the repaint then swaps the colour through
  // PrepareFont.
  FPointerInside = Message.Msg == CM_MOUSEENTER;
  Repaint();
}

// ---- TbsSkinTextLabel --------------------------------------------------------------------

TbsSkinTextLabel::TbsSkinTextLabel(TComponent* AOwner)
    : TGraphicControl(AOwner), FLines(std::make_unique<TStringList>()) {
  // Not opaque, so the parent shows through around the glyphs.
  TControlStyle style = ControlStyle();
  style.Exclude(TControlStyleItem::csOpaque);
  style.Include(TControlStyleItem::csReplicatable);
  SetControlStyle(style);
  // The label starts at 65×65, then SetAutoSize lets AdjustBounds size it to its text.
  SetBounds(Left(), Top(), 65, 65);
  SetAutoSize(true);
  // Changes to the lines and to the font both resize and repaint, so editing Lines() directly
  // keeps the label fitted.
  FLines->OnChange = [this](TObject*) {
    AdjustBounds();
    Invalidate();
  };
  Font()->OnChange = [this](TObject*) {
    AdjustBounds();
    Invalidate();
  };
}

TbsSkinTextLabel::~TbsSkinTextLabel() {
  // Both callbacks capture this; clearing them here stops a late change to the list or the
  // base-owned font from calling into a destroyed label.
  FLines->OnChange = nullptr;
  Font()->OnChange = nullptr;
}

void TbsSkinTextLabel::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkin.SkinData, Value);
  if (Value != nullptr) ChangeSkinData();
}

void TbsSkinTextLabel::ChangeSkinData() {
  FSkin.LookUp();
  AdjustBounds();
  Repaint();
}

void TbsSkinTextLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FSkin.SkinData) {
    FSkin.SkinData = nullptr;
    FSkin.Index = -1;
  }
}

void TbsSkinTextLabel::SetLines(TStringList* Value) {
  FLines->Assign(Value);
  Repaint();
}

void TbsSkinTextLabel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TbsSkinTextLabel::SetLayout(TTextLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Invalidate();
}

void TbsSkinTextLabel::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  AdjustBounds();
  Invalidate();
}

void TbsSkinTextLabel::PrepareFont(TFont* F) {
  // Only an unskinned label with UseSkinFont set starts from the default font; every other case
  // starts from its own Font.
  F->Assign(FSkin.Skinned() || !FSkin.UseSkinFont ? Font() : FSkin.DefaultFont.get());
  if (!FSkin.Skinned()) return;
  SetSkinControlFont(F, FSkin.UseSkinFont, FSkin.FontName, FSkin.FontHeight, FSkin.FontStyle, Font(), FSkin.SkinData);
  F->SetColor(FUseSkinColor ? FSkin.FontColor : Font()->Color());
}

// For example, taCenter with word wrap gives DT_EXPANDTABS | DT_CENTER | DT_WORDBREAK.
uint32_t TbsSkinTextLabel::Flags() const {
  const uint32_t align = FAlignment == TAlignment::taRightJustify ? DT_RIGHT
                         : FAlignment == TAlignment::taCenter     ? DT_CENTER
                                                                  : DT_LEFT;
  return DT_EXPANDTABS | align | (FWordWrap ? DT_WORDBREAK : 0);
}

void TbsSkinTextLabel::Paint() {
  FSkin.LookUp();
  TCanvas* C = Canvas();
  PrepareFont(C->Font());
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  const String text = FLines->Text();
  TRect R = ClientRect();
  if (FLayout != TTextLayout::tlTop) {
    TRect calc = R;
    DrawLabelText(C, text, calc, Flags() | DT_CALCRECT, true, false, FSkin);
    const int32_t bottom = calc.Bottom - C->TextHeight("A");
    const int32_t room = Height() - bottom;
    OffsetRect(R, 0, FLayout == TTextLayout::tlBottom ? room : room / 2);
  }
  DrawLabelText(C, text, R, Flags(), Enabled(), false, FSkin);
}

void TbsSkinTextLabel::AdjustBounds() {
  // Nothing is sized while AutoSize is off or while the component is being read, when its
  // properties are not all set yet.
  if (!AutoSize() || ComponentState().Contains(TComponentStateItem::csReading)) return;
  // A 1×1 bitmap gives a canvas to measure on, so sizing works before the label has a parent to
  // paint on.
  TBitmap screen;
  screen.SetSize(1, 1);
  TCanvas* C = screen.Canvas();
  FSkin.LookUp();
  PrepareFont(C->Font());
  TRect R = ClientRect();
  DrawLabelText(C, FLines->Text(), R, DT_CALCRECT | DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0), true, false, FSkin);
  // The joined lines end with a line break, measured as one more line; no
  // lines at all measure nothing, and a size is never negative.
  const int32_t w = R.Right, h = std::max(0, R.Bottom - C->TextHeight("A"));
  // A right-justified label keeps its right edge. For example, left 10, width 100 and a new w of
  // 60 give left 50.
  const int32_t left = FAlignment == TAlignment::taRightJustify ? Left() + Width() - w : Left();
  SetBounds(left, Top(), w, h);
}
