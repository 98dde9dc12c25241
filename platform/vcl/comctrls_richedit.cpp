// The framework's rich edit classes over the native "RICHEDIT50W".
#include "platform/vcl/comctrls_richedit.h"

#include <algorithm>
#include <cstring>

#include "platform/vcl/comctrls_common.h"

// ================================================================================
// TTextAttributes
// ================================================================================

CHARFORMAT TTextAttributes::Get() {
  // Reads the format from the window when there is one, taking the selection or the default format
  // as FType says. Before the window exists it builds the format from the control's Font instead,
  // so the attributes still answer.
  CHARFORMAT f;
  if (FRichEdit->HandleAllocated()) {
    FRichEdit->Perform(EM_GETCHARFORMAT, FType == TAttributeType::atSelected ? SCF_SELECTION : SCF_DEFAULT,
                       reinterpret_cast<LPARAM>(&f));
    return f;
  }
  // Without a window the default format is the control's font.
  TFont* font = FRichEdit->Font();
  // Heights are kept in twips: an 11-pixel font at 96 dpi gives 11 * 1440 / 96 = 165.
  f.dwMask = CFM_ALL & ~CFM_PROTECTED;
  f.yHeight = MulDiv(std::abs(font->Height()), 1440, 96);
  ComCopyText(font->Name(), f.szFaceName, int32_t(sizeof f.szFaceName));
  f.crTextColor = COLORREF(ColorToRGB(font->Color()));
  const TFontStyles st = font->Style();
  if (st.Contains(TFontStyle::fsBold)) f.dwEffects |= CFE_BOLD;
  if (st.Contains(TFontStyle::fsItalic)) f.dwEffects |= CFE_ITALIC;
  if (st.Contains(TFontStyle::fsUnderline)) f.dwEffects |= CFE_UNDERLINE;
  if (st.Contains(TFontStyle::fsStrikeOut)) f.dwEffects |= CFE_STRIKEOUT;
  f.bCharSet = font->Charset();
  return f;
}

// With a window, the format goes to it, with SCF_ALL for the default attributes. Without one, each
// field the mask names is copied onto the control's Font, which ApplyFont sends to the window once
// it exists.
void TTextAttributes::Set(CHARFORMAT& Format) {
  if (FRichEdit->HandleAllocated()) {
    FRichEdit->Perform(EM_SETCHARFORMAT, FType == TAttributeType::atSelected ? SCF_SELECTION : SCF_ALL,
                       reinterpret_cast<LPARAM>(&Format));
    return;
  }
  TFont* font = FRichEdit->Font();
  if ((Format.dwMask & CFM_COLOR) != 0) font->SetColor(TColor(Format.crTextColor));
  if ((Format.dwMask & CFM_FACE) != 0) font->SetName(Format.szFaceName);
  // Twips back to the negative pixel height the Font uses: 165 becomes -11.
  if ((Format.dwMask & CFM_SIZE) != 0) font->SetHeight(-MulDiv(Format.yHeight, 96, 1440));
  if ((Format.dwMask & CFM_CHARSET) != 0) font->SetCharset(Format.bCharSet);
  if ((Format.dwMask & CFM_EFFECTS) != 0) {
    TFontStyles st;
    if ((Format.dwEffects & CFE_BOLD) != 0) st.Include(TFontStyle::fsBold);
    if ((Format.dwEffects & CFE_ITALIC) != 0) st.Include(TFontStyle::fsItalic);
    if ((Format.dwEffects & CFE_UNDERLINE) != 0) st.Include(TFontStyle::fsUnderline);
    if ((Format.dwEffects & CFE_STRIKEOUT) != 0) st.Include(TFontStyle::fsStrikeOut);
    font->SetStyle(st);
  }
}

TColor TTextAttributes::Color() {
  const CHARFORMAT f = Get();
  // CFE_AUTOCOLOR means the system text colour, which the framework writes as clWindowText;
  // SetColor maps it back the same way.
  return (f.dwEffects & CFE_AUTOCOLOR) != 0 ? clWindowText : TColor(f.crTextColor);
}

void TTextAttributes::SetColor(TColor Value) {
  CHARFORMAT f;
  f.dwMask = CFM_COLOR;
  if (Value == clWindowText)
    f.dwEffects = CFE_AUTOCOLOR;
  else
    f.crTextColor = COLORREF(ColorToRGB(Value));
  Set(f);
}

String TTextAttributes::Name() { return Get().szFaceName; }

void TTextAttributes::SetName(const String& Value) {
  CHARFORMAT f;
  f.dwMask = CFM_FACE;
  ComCopyText(Value, f.szFaceName, int32_t(sizeof f.szFaceName));
  Set(f);
}

// Twips to whole points by integer division: 165 twips gives 8, so the 0.25 of 8.25 points is
// dropped.
int32_t TTextAttributes::Size() { return Get().yHeight / 20; }

void TTextAttributes::SetSize(int32_t Value) {
  CHARFORMAT f;
  f.dwMask = CFM_SIZE;
  f.yHeight = Value * 20;
  Set(f);
}

// Points to pixels at 96 dpi: Size 8 gives 8 * 96 / 72, about 10.67 before MulDiv returns a whole
// number.
int32_t TTextAttributes::Height() { return MulDiv(Size(), 96, 72); }

// The sign of a negative (character) height is dropped before converting to points.
void TTextAttributes::SetHeight(int32_t Value) { SetSize(MulDiv(std::abs(Value), 72, 96)); }

TFontStyles TTextAttributes::Style() {
  const CHARFORMAT f = Get();
  TFontStyles st;
  if ((f.dwEffects & CFE_BOLD) != 0) st.Include(TFontStyle::fsBold);
  if ((f.dwEffects & CFE_ITALIC) != 0) st.Include(TFontStyle::fsItalic);
  if ((f.dwEffects & CFE_UNDERLINE) != 0) st.Include(TFontStyle::fsUnderline);
  if ((f.dwEffects & CFE_STRIKEOUT) != 0) st.Include(TFontStyle::fsStrikeOut);
  return st;
}

void TTextAttributes::SetStyle(TFontStyles Value) {
  CHARFORMAT f;
  // All four style bits are in the mask, so styles missing from Value are switched off rather than
  // left alone.
  f.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
  if (Value.Contains(TFontStyle::fsBold)) f.dwEffects |= CFE_BOLD;
  if (Value.Contains(TFontStyle::fsItalic)) f.dwEffects |= CFE_ITALIC;
  if (Value.Contains(TFontStyle::fsUnderline)) f.dwEffects |= CFE_UNDERLINE;
  if (Value.Contains(TFontStyle::fsStrikeOut)) f.dwEffects |= CFE_STRIKEOUT;
  Set(f);
}

TFontCharset TTextAttributes::Charset() { return Get().bCharSet; }

void TTextAttributes::SetCharset(TFontCharset Value) {
  CHARFORMAT f;
  f.dwMask = CFM_CHARSET;
  f.bCharSet = Value;
  Set(f);
}

// A Font becomes a full format the same way Get builds one without a window, except that
// clWindowText becomes CFE_AUTOCOLOR. Another TTextAttributes is copied with every field but
// protection marked for writing. Any other source goes to the base class.
void TTextAttributes::Assign(TPersistent* Source) {
  if (auto* font = dynamic_cast<TFont*>(Source)) {
    CHARFORMAT f;
    f.dwMask = CFM_ALL & ~CFM_PROTECTED;
    f.yHeight = MulDiv(std::abs(font->Height()), 1440, 96);
    ComCopyText(font->Name(), f.szFaceName, int32_t(sizeof f.szFaceName));
    if (font->Color() == clWindowText)
      f.dwEffects |= CFE_AUTOCOLOR;
    else
      f.crTextColor = COLORREF(ColorToRGB(font->Color()));
    const TFontStyles st = font->Style();
    if (st.Contains(TFontStyle::fsBold)) f.dwEffects |= CFE_BOLD;
    if (st.Contains(TFontStyle::fsItalic)) f.dwEffects |= CFE_ITALIC;
    if (st.Contains(TFontStyle::fsUnderline)) f.dwEffects |= CFE_UNDERLINE;
    if (st.Contains(TFontStyle::fsStrikeOut)) f.dwEffects |= CFE_STRIKEOUT;
    f.bCharSet = font->Charset();
    Set(f);
    return;
  }
  if (auto* attrs = dynamic_cast<TTextAttributes*>(Source)) {
    CHARFORMAT f = attrs->Get();
    f.dwMask = CFM_ALL & ~CFM_PROTECTED;
    Set(f);
    return;
  }
  TPersistent::Assign(Source);
}

// Copies go through the public getters, so the size passes through whole points (see Size) and
// arrives as a negative pixel height.
void TTextAttributes::AssignTo(TPersistent* Dest) {
  auto* font = dynamic_cast<TFont*>(Dest);
  if (font == nullptr) {
    TPersistent::AssignTo(Dest);
    return;
  }
  font->SetColor(Color());
  font->SetName(Name());
  font->SetHeight(-Height());
  font->SetStyle(Style());
  font->SetCharset(Charset());
}

// ================================================================================
// TCustomRichEdit
// ================================================================================

TCustomRichEdit::TCustomRichEdit(TComponent* AOwner) : TCustomMemo(AOwner) {
  // Both objects work on this control. FDefAttributes addresses the whole text and FSelAttributes
  // the selection, through the flags chosen in Get and Set.
  FDefAttributes = std::make_unique<TTextAttributes>(this, TAttributeType::atDefaultText);
  FSelAttributes = std::make_unique<TTextAttributes>(this, TAttributeType::atSelected);
}

TCustomRichEdit::~TCustomRichEdit() = default;

void TCustomRichEdit::CreateParams(TCreateParams& Params) {
  // The class must exist before CreateSubClass names it; registration returns early when it is
  // already there.
  RegisterRichEditClass();
  TCustomMemo::CreateParams(Params);
  CreateSubClass(Params, "RICHEDIT50W");
  // Unless scroll bars are to hide, they stay visible but disabled when not needed; the native
  // procedure keeps this flag away from the engine.
  if (!FHideScrollBars) Params.Style |= ES_DISABLENOSCROLL;
}

void TCustomRichEdit::CreateWnd() {
  TCustomMemo::CreateWnd();
  // Without ENM_SELCHANGE in the mask the native control sends no EN_SELCHANGE, and
  // OnSelectionChange would never fire.
  Perform(EM_SETEVENTMASK, 0, LPARAM(ENM_CHANGE | ENM_SELCHANGE));
  // Colour and font are sent once the window exists, because both helpers do nothing without a
  // handle.
  ApplyColor();
  ApplyFont();
}

void TCustomRichEdit::ApplyColor() {
  // wParam 0 makes the native control use this colour instead of the system window colour.
  if (HandleAllocated()) Perform(EM_SETBKGNDCOLOR, 0, LPARAM(ColorToRGB(Color())));
}

void TCustomRichEdit::ApplyFont() {
  // Replaces the whole default format with the Font's, so attributes set earlier are overwritten
  // whenever the Font changes.
  if (HandleAllocated()) FDefAttributes->Assign(Font());
}

void TCustomRichEdit::SetHideScrollBars(bool Value) {
  if (Value == FHideScrollBars) return;
  FHideScrollBars = Value;
  // The scroll bar flag is only read in CreateParams, so the window is rebuilt.
  RecreateWnd();
}

void TCustomRichEdit::SelectionChange() { FireEvent(OnSelectionChange, this); }

void TCustomRichEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMHDR*>(Message.LParam);
      if (nm != nullptr && nm->code == EN_SELCHANGE) {
        SelectionChange();
        Message.Result = 0;
        return;
      }
      break;
    }
    case CM_COLORCHANGED:
      // The base handler runs first so the new Color is in place before it is sent to the window.
      TCustomMemo::Dispatch(Message);
      ApplyColor();
      return;
    case CM_FONTCHANGED:
      // The base handler runs first so the new Font is in place before ApplyFont copies it.
      TCustomMemo::Dispatch(Message);
      ApplyFont();
      return;
    default: break;
  }
  TCustomMemo::Dispatch(Message);
}
