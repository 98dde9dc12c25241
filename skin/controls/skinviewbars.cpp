/*
 * Helpers shared by the skinned views: applying a named description's font and colours, sending
 * the text colour to the native window, and TbsViewBars, which links two external skinned bars to
 * a view. A linked bar's events send WM_VSCROLL or WM_HSCROLL to the view, then call the view's
 * check, which re-reads the native scroll state into the bars. The view calls Finish after each
 * check and Follow after each message.
 */
#include "skin/controls/skinviewbars.h"

#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skincontroldata.h"

template <class TDescription>
int32_t ApplyViewSkin(TWinControl* View, TbsSkinData* SkinData, const String& Name, const TbsViewSkin& Look) {
  int32_t index = SkinDescriptionIndex(SkinData, Name);
  // The description counts only if it is found and is of class TDescription.
  auto* D = index == -1 ? nullptr : dynamic_cast<TDescription*>(SkinData->ControlDescriptions[size_t(index)].get());
  TFont* font = View->Font();
  if (D == nullptr) {
    // A name found with the wrong class is reported as -1, so callers treat the view as
    // undescribed.
    index = -1;
    View->SetColor(Look.DefaultColor);
    font->Assign(Look.DefaultFont);
  } else {
    if (Look.UseSkinFont) {
      font->SetName(D->FontName);
      font->SetStyle(D->FontStyle);
      font->SetHeight(D->FontHeight);
    } else {
      font->Assign(Look.DefaultFont);
    }
    // The description's font colour is applied even when UseSkinFont is off.
    font->SetColor(D->FontColor);
    View->SetColor(D->BGColor);
  }
  // The charset is set last, so it holds whichever branch assigned the font.
  ApplySkinCharset(font, SkinData, Look.DefaultFont);
  return index;
}

void ApplySkinCharset(TFont* Font, TbsSkinData* SkinData, TFont* DefaultFont) {
  if (SkinData != nullptr && SkinData->ResourceStrData() != nullptr)
    Font->SetCharset(SkinData->ResourceStrData()->CharSet());
  else
    Font->SetCharset(DefaultFont->Charset());
}

void ShowViewTextColor(TWinControl* View, uint32_t Message, bool Described, COLORREF Default) {
  // Without a handle nothing is sent; CreateWnd sends it later.
  if (View->HandleAllocated())
    View->Perform(Message, 0, LPARAM(Described ? COLORREF(ColorToRGB(View->Font()->Color())) : Default));
}

TColor DisabledTextColor(TbsSkinData* SkinData, bool Described) {
  if (!Described) return clGrayText;
  const int32_t index = SkinDescriptionIndex(SkinData, "edit");
  auto* D =
      index == -1 ? nullptr : dynamic_cast<TbsDataSkinEditControl*>(SkinData->ControlDescriptions[size_t(index)].get());
  return D != nullptr ? D->DisabledFontColor : clGrayText;
}

template int32_t ApplyViewSkin<TbsDataSkinTreeView>(TWinControl*, TbsSkinData*, const String&, const TbsViewSkin&);
template int32_t ApplyViewSkin<TbsDataSkinListView>(TWinControl*, TbsSkinData*, const String&, const TbsViewSkin&);
template int32_t ApplyViewSkin<TbsDataSkinRichEdit>(TWinControl*, TbsSkinData*, const String&, const TbsViewSkin&);

TbsViewBars::~TbsViewBars() {
  SetV(nullptr);
  SetH(nullptr);
}

void TbsViewBars::Link(TbsSkinScrollBar*& Field, TbsSkinScrollBar* Value, uint32_t ScrollMsg, bool Arrows) {
  // The previous bar loses its handlers and free notification, so it no longer scrolls the view.
  if (Field != nullptr) {
    Field->OnChange = nullptr;
    Field->OnUpButtonClick = nullptr;
    Field->OnDownButtonClick = nullptr;
    Field->RemoveFreeNotification(FView);
  }
  Field = Value;
  if (Value == nullptr) return;
  Value->FreeNotification(FView);
  // MAKEWPARAM keeps only the low 16 bits of the position.
  Value->OnChange = [this, Value, ScrollMsg](TObject*) { Scroll(ScrollMsg, SB_THUMBPOSITION, Value->Position()); };
  if (!Arrows) {
    FCheck();
    return;
  }
  Value->OnUpButtonClick = [this, Value, ScrollMsg](TObject*) {
    // The up button scrolls a line down. With Max 19 and PageSize 10 the bound is 10, so at
    // position 10 nothing is sent.
    if (Value->Position() < Value->Max() - Value->PageSize() + 1) Scroll(ScrollMsg, SB_LINEDOWN, 0);
  };
  Value->OnDownButtonClick = [this, Value, ScrollMsg](TObject*) {
    // The down button scrolls a line up and stops at position 0.
    if (Value->Position() != 0) Scroll(ScrollMsg, SB_LINEUP, 0);
  };
  FCheck();
}

void TbsViewBars::Scroll(uint32_t ScrollMsg, int32_t Code, int32_t Pos) {
  const HWND view = FView->HandleAllocated() ? FView->Handle() : nullptr;
  // If the view was freed during the message, FCheck is skipped, since it belongs to the view.
  if (view != nullptr &&
      !FView->Survives([&] { SendMessage(view, ScrollMsg, MAKEWPARAM(uint16_t(Code), uint16_t(Pos)), 0); }))
    return;
  FCheck();
}

void TbsViewBars::Removed(TComponent* AComponent) {
  if (AComponent == FV) FV = nullptr;
  if (AComponent == FH) FH = nullptr;
}

bool TbsViewBars::Show(TbsSkinScrollBar* Bar, bool Visible) {
  if (Bar == nullptr || Bar->Visible() == Visible) return false;
  Bar->SetVisible(Visible);
  return true;
}

void TbsViewBars::Finish(bool Changed) {
  // The horizontal bar's corner follows the vertical bar's visibility.
  if (FV != nullptr && FH != nullptr) FH->SetBoth(FV->Visible());
  if (!Changed || FView->Align() == TAlign::alNone || FView->Parent() == nullptr) return;
  // The neighbours' OnResize may free the view, and these bars with it.
  FSyncing = true;
  // FSyncing is cleared only if the view survived, because a freed view must not be touched.
  if (FView->Survives([this] { FView->Parent()->Realign(); })) FSyncing = false;
}

void TbsViewBars::SetVisible(bool Visible) {
  for (TbsSkinScrollBar* bar : {FV, FH})
    if (bar != nullptr) bar->SetVisible(Visible);
}

void TbsViewBars::Realign() {
  for (TbsSkinScrollBar* bar : {FV, FH})
    if (bar != nullptr) bar->SetAlign(bar->Align());
}

bool TbsViewBars::AnswerNonClient(TMessage& Message) {
  if (Message.Msg != WM_NCCALCSIZE && Message.Msg != WM_NCPAINT) return false;
  Message.Result = 0;
  return true;
}

void TbsViewBars::Follow(const TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
    case WM_PAINT:
      // Size and paint messages raised by Finish's realign are ignored; keys and clicks always
      // re-check.
      if (!FSyncing) FCheck();
      break;
    case WM_KEYDOWN:
    case WM_LBUTTONUP: FCheck(); break;
    case CM_VISIBLECHANGED: SetVisible(FView->Visible()); break;
    default: break;
  }
}
