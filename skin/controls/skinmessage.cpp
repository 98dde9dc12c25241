/*
 * Builds a skinned message box in code and runs it modally. CreateMessageForm measures the button
 * height and width first, then adds the message label and the kind's icon and sizes the form
 * around the label and the button row. It then adds the optional "show again" check box, clamps
 * the width to the skin form's limits, and places the buttons last, against the final client size.
 * MessageDlg runs that form modally, frees it, and writes the check box's answer back into
 * ShowAgainFlagValue. Each text comes from the control skin's text table when it has one, else
 * from the built-in texts.
 */
#include "skin/controls/skinmessage.h"

#include <algorithm>

#include "platform/gui/gdi.h"
#include "platform/gui/graphics.h"
#include "platform/gui/win_menus.h"
#include "platform/vcl/extctrls.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skinlabels.h"
#include "skin/engine/data/resstrdata.h"
#include "skin/engine/data/skincontroldata.h"
#include "skin/engine/form/skinform.h"

namespace {

// The narrowest a button may be, the space between two buttons, and the icon's side length.
constexpr int32_t kButtonWidth = 75, kButtonGap = 15, kIconSize = 32;
// Room a button's face leaves around its caption.
constexpr int32_t kCaptionPadding = 20;

// Name becomes the button's component name; TextName is the key looked up for its caption.
struct TButtonKind {
  const char* Name;
  const char* TextName;
};
// In layout order, indexed by TMsgDlgBtn.
constexpr TButtonKind kButtons[] = {
    {"Yes", "MSG_BTN_YES"},           {"No", "MSG_BTN_NO"},       {"OK", "MSG_BTN_OK"},
    {"Cancel", "MSG_BTN_CANCEL"},     {"Abort", "MSG_BTN_ABORT"}, {"Retry", "MSG_BTN_RETRY"},
    {"Ignore", "MSG_BTN_IGNORE"},     {"All", "MSG_BTN_ALL"},     {"NoToAll", "MSG_BTN_NOTOALL"},
    {"YesToAll", "MSG_BTN_YESTOALL"}, {"Help", "MSG_BTN_HELP"},
};

struct TKind {
  const char* CaptionName;  // nullptr: the application title
  uint32_t Icon;            // 0: none
};
// Indexed by TMsgDlgType: warning, error, information, confirmation, then custom, which uses the
// application title and shows no icon.
constexpr TKind kKinds[] = {{"MSG_CAP_WARNING", IDI_EXCLAMATION},
                            {"MSG_CAP_ERROR", IDI_HAND},
                            {"MSG_CAP_INFORMATION", IDI_ASTERISK},
                            {"MSG_CAP_CONFIRM", IDI_QUESTION},
                            {nullptr, 0}};

// The order is OK, then Yes, then Retry. For an empty set this answers Retry, which the set lacks,
// so no button becomes the default.
TMsgDlgBtn DefaultButton(TMsgDlgButtons B) {
  if (B.Contains(TMsgDlgBtn::mbOK)) return TMsgDlgBtn::mbOK;
  return B.Contains(TMsgDlgBtn::mbYes) ? TMsgDlgBtn::mbYes : TMsgDlgBtn::mbRetry;
}

// May name a button the set lacks: then no button has the role.
TMsgDlgBtn CancelButton(TMsgDlgButtons B) {
  if (B.Contains(TMsgDlgBtn::mbCancel)) return TMsgDlgBtn::mbCancel;
  // For Abort, Retry, Ignore this answers OK, which is absent, so Escape presses nothing.
  return B.Contains(TMsgDlgBtn::mbNo) ? TMsgDlgBtn::mbNo : TMsgDlgBtn::mbOK;
}

}  // namespace

// Centred on screen with a dialog border; the skin form added here gets an empty set of border
// icons.
TbsMessageForm::TbsMessageForm(TComponent* AOwner) : TForm(AOwner) {
  SetPosition(TPosition::poScreenCenter);
  SetBorderStyle(TBorderStyle::bsDialog);
  SetKeyPreview(true);
  FSkinForm = new TbsSkinForm(this);
  FSkinForm->SetBorderIcons(TbsBorderIcons{});
}

void TbsMessageForm::HelpButtonClick(TObject*) {
  // Sets no modal result, so the box stays open after Help.
  if (Application != nullptr) Application->SetHelpContext(FHelpContext);
}

// Both fonts start as Arial at height 14 with no style.
TbsSkinMessage::TbsSkinMessage(TComponent* AOwner)
    : TComponent(AOwner), FDefaultFont(std::make_unique<TFont>()), FDefaultButtonFont(std::make_unique<TFont>()) {
  for (TFont* f : {FDefaultFont.get(), FDefaultButtonFont.get()}) {
    f->SetName("Arial");
    f->SetHeight(14);
    f->SetStyle(TFontStyles{});
  }
}

// Clears either skin data pointer when that data is freed; SetReference registers this component
// for those notices.
void TbsSkinMessage::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FSkinData) FSkinData = nullptr;
  if (AComponent == FCtrlSkinData) FCtrlSkinData = nullptr;
}

// A text that is present but empty in the table also falls back to the built-in text.
String TbsSkinMessage::ResText(const String& Name) const {
  const TbsResourceStrData* table = FCtrlSkinData != nullptr ? FCtrlSkinData->ResourceStrData() : nullptr;
  const String text = table != nullptr ? table->GetResStr(Name) : String();
  return text.empty() ? BuiltInResStr(Name) : text;
}

// Answers 25 when there is no control skin, it is empty, it has no control of that name, or that
// control is not a button description.
int32_t TbsSkinMessage::ButtonHeight() const {
  if (FCtrlSkinData == nullptr || FCtrlSkinData->Empty) return 25;
  const int32_t i = FCtrlSkinData->GetControlIndex(ButtonSkinDataName);
  if (i < 0) return 25;
  auto* d = dynamic_cast<TbsDataSkinButtonControl*>(FCtrlSkinData->ControlDescriptions[size_t(i)].get());
  return d != nullptr ? d->SkinRect.Height() : 25;
}

// Measures on a scratch bitmap in the button font, or in the skin's button font when UseSkinFont
// is on and a button description exists. For example, a skin face 80 wide with a client part 60
// wide gives padding 20 + 20 = 40, so a caption 120 wide makes every button 160 wide.
int32_t TbsSkinMessage::ButtonWidth(TMsgDlgButtons Buttons) const {
  TBitmap measure;
  TFont* font = measure.Canvas()->Font();
  font->Assign(FDefaultButtonFont.get());
  int32_t padding = kCaptionPadding;
  const int32_t i =
      FCtrlSkinData != nullptr && !FCtrlSkinData->Empty ? FCtrlSkinData->GetControlIndex(ButtonSkinDataName) : -1;
  if (i >= 0)
    if (auto* d = dynamic_cast<TbsDataSkinButtonControl*>(FCtrlSkinData->ControlDescriptions[size_t(i)].get())) {
      if (UseSkinFont) {
        font->SetName(d->FontName);
        font->SetHeight(d->FontHeight);
        font->SetStyle(d->FontStyle);
      }
      // The caption is laid out in the skin's client part of the face.
      if (d->ClientRect.Width() > 0) padding += std::max(0, d->SkinRect.Width() - d->ClientRect.Width());
    }
  int32_t w = kButtonWidth;
  for (uint8_t b = 0; b <= uint8_t(TMsgDlgBtn::mbHelp); ++b)
    if (Buttons.Contains(TMsgDlgBtn(b)))
      w = std::max(w, measure.Canvas()->TextWidth(StripHotkey(ResText(kButtons[b].TextName))) + padding);
  return w;
}

// Draws the system icon onto a fuchsia background and makes fuchsia transparent. The icon is
// centred on the label's middle but kept at least 10 from the top, so the label must already be
// set. For example, a label at top 15 with height 14 gives 15 + 7 - 16 = 6, raised to 10.
void TbsSkinMessage::AddIcon(TbsMessageForm* F, TMsgDlgType DlgType) const {
  const uint32_t id = kKinds[size_t(DlgType)].Icon;
  if (id == 0) return;
  auto* image = new TImage(F);
  image->SetName("Image");
  image->SetParent(F);
  TBitmap* b = image->Picture()->Bitmap();
  b->SetSize(kIconSize, kIconSize);
  b->Canvas()->Brush()->SetColor(clFuchsia);
  b->Canvas()->FillRect(TRect{0, 0, kIconSize, kIconSize});
  DrawIconEx(b->Canvas()->Handle(), 0, 0, LoadIcon(nullptr, id), kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
  b->SetTransparentColor(clFuchsia);
  b->SetTransparent(true);
  image->SetTransparent(true);
  const TbsSkinStdLabel* l = F->FMessageLabel;
  image->SetBounds(10, std::max(10, l->Top() + l->Height() / 2 - kIconSize / 2), kIconSize, kIconSize);
}

// Answers the width the box's text needs.
int32_t TbsSkinMessage::AddShowAgainBox(TbsMessageForm* F, int32_t ButtonH) const {
  auto* box = new TbsSkinCheckRadioBox(F);
  box->SetName("checkbox");
  box->SetDefaultHeight(30);
  // The box starts ticked when ShowAgainFlagValue is false; MessageDlg stores the inverse of the
  // tick when the box closes.
  box->SetChecked(!ShowAgainFlagValue);
  box->SetParent(F);
  box->SetDefaultFont(FDefaultFont.get());
  box->SetUseSkinFont(UseSkinFont);
  box->SetSkinData(FCtrlSkinData);
  box->SetCaption(ResText("MSG_CAP_SHOWFLAG"));
  F->FShowAgainBox = box;
  TFont* font = F->Canvas()->Font();
  font->Assign(FDefaultFont.get());
  // A skin index of -1 means the skin has no check box description, so the default font measures
  // the text.
  if (UseSkinFont && box->SkinIndex() != -1)
    if (auto* d = dynamic_cast<TbsDataSkinCheckRadioControl*>(
            FCtrlSkinData->ControlDescriptions[size_t(box->SkinIndex())].get())) {
      font->SetName(d->FontName);
      font->SetHeight(d->FontHeight);
    }
  const int32_t tw = F->Canvas()->TextWidth(box->Caption());
  // Widens the form when the text plus 60 does not fit. The box sits 50 above the buttons' top
  // edge, in the 40 extra rows the caller added.
  if (F->ClientWidth() < tw + 60) F->SetClientWidth(tw + 60);
  box->SetBounds(5, F->ClientHeight() - ButtonH - 50, tw + 55, 30);
  return tw;
}

void TbsSkinMessage::AddButtons(TbsMessageForm* F, TMsgDlgButtons Buttons, int32_t ButtonH, int32_t ButtonW,
                                int32_t RowWidth) const {
  const TMsgDlgBtn def = DefaultButton(Buttons), cancel = CancelButton(Buttons);
  // Centres the row. For example, a client width of 480 and five 75-wide buttons (a 435-wide row)
  // start at x = 22.
  int32_t x = (F->ClientWidth() - RowWidth) / 2;
  for (uint8_t i = 0; i <= uint8_t(TMsgDlgBtn::mbHelp); ++i) {
    const TMsgDlgBtn kind = TMsgDlgBtn(i);
    if (!Buttons.Contains(kind)) continue;
    auto* b = new TbsSkinButton(F);
    b->SetParent(F);
    b->SetName(kButtons[i].Name);
    b->SetCaption(ResText(kButtons[i].TextName));
    b->SetCanFocused(true);
    b->SetModalResult(MsgDlgModalResult(kind));
    // DefaultButton and CancelButton each name one kind, so at most one button takes each role.
    b->SetDefault(kind == def);
    b->SetCancel(kind == cancel);
    b->SetDefaultHeight(ButtonH);
    // Each button's bottom edge sits 10 above the client bottom, which is why buttons are added
    // only after the final size is set.
    b->SetBounds(x, F->ClientHeight() - ButtonH - 10, ButtonW, ButtonH);
    b->SetDefaultFont(FDefaultButtonFont.get());
    b->SetUseSkinFont(UseSkinFont);
    if (kind == TMsgDlgBtn::mbHelp) b->OnClick = [F](TObject* Sender) { F->HelpButtonClick(Sender); };
    b->SetSkinDataName(ButtonSkinDataName);
    b->SetSkinData(FCtrlSkinData);
    x += ButtonW + kButtonGap;
  }
}

TbsMessageForm* TbsSkinMessage::CreateMessageForm(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
  // Held in a unique_ptr so a throw while building frees the form; release hands it to the caller
  // at the end.
  auto f = std::make_unique<TbsMessageForm>(Application);
  TbsSkinForm* sf = f->FSkinForm;
  sf->SetSkinData(FSkinData);
  sf->SetMenusSkinData(FCtrlSkinData);
  sf->SetAlphaBlend(AlphaBlend);
  sf->AlphaBlendAnimation = AlphaBlendAnimation;
  sf->SetAlphaBlendValue(AlphaBlendValue);

  const int32_t buttonH = ButtonHeight();
  int32_t n = 0;
  for (uint8_t i = 0; i <= uint8_t(TMsgDlgBtn::mbHelp); ++i) n += Buttons.Contains(TMsgDlgBtn(i)) ? 1 : 0;
  const int32_t buttonW = ButtonWidth(Buttons);
  // For example, five buttons 75 wide give 5 * 75 + 4 * 15 = 435.
  const int32_t rowW = n > 0 ? buttonW * n + kButtonGap * (n - 1) : 0;
  if (Screen != nullptr) {
    f->SetLeft(Screen->Width() / 2 - f->Width() / 2);
    f->SetTop(Screen->Height() / 2 - f->Height() / 2);
  }
  const char* capName = kKinds[size_t(DlgType)].CaptionName;
  f->SetCaption(capName != nullptr ? ResText(capName) : (Application != nullptr ? Application->Title() : String()));

  // The label has its own font, but the default font is handed over and skin fonts are turned off
  // for it.
  auto* label = new TbsSkinStdLabel(f.get());
  label->Font()->SetName("Tahoma");
  label->Font()->SetSize(8);
  label->SetDefaultFont(FDefaultFont.get());
  label->SetUseSkinFont(false);
  label->SetSkinDataName(MessageLabelSkinDataName);
  label->SetSkinData(FCtrlSkinData);
  label->SetName("Message");
  label->SetParent(f.get());
  label->SetAutoSize(true);
  label->SetCaption(Msg);
  label->SetLeft(55);
  label->SetTop(15);
  f->FMessageLabel = label;
  // Called after the label is stored, because the icon's position is read from the label.
  AddIcon(f.get(), DlgType);

  // For example, a label at left 55 and 300 wide, with a narrower row, gives a client width of 355
  // + 80 = 435.
  f->SetClientHeight(buttonH + label->Height() + 50);
  f->SetClientWidth(std::max(rowW, label->Left() + label->Width()) + 80);
  if (ShowAgainFlag) {
    f->SetClientHeight(f->ClientHeight() + 40);
    AddShowAgainBox(f.get(), buttonH);
  }
  // A maximum of 0 or less applies no upper limit; only one of the two limits can apply.
  const int32_t maxW = sf->GetMaxWidth(), minW = sf->GetMinWidth();
  if (maxW > 0 && maxW < f->Width())
    f->SetWidth(maxW);
  else if (minW > f->Width())
    f->SetWidth(minW);
  // Buttons come last so they are placed against the final client width and height.
  AddButtons(f.get(), Buttons, buttonH, buttonW, rowW);
  return f.release();
}

// The unique_ptr frees the form however ShowModal ends.
int32_t TbsSkinMessage::MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx) {
  std::unique_ptr<TbsMessageForm> f(CreateMessageForm(Msg, DlgType, Buttons));
  f->SetHelpContext(HelpCtx);
  // Stores the box's answer however the loop ends, unless a handler in the
  // loop freed this component.
  struct TStoreFlag {
    TComponentRef<TbsSkinMessage> Self;
    TbsMessageForm* Form;
    ~TStoreFlag() {
      if (Self && Self->ShowAgainFlag && Form->ShowAgainBox() != nullptr)
        Self->ShowAgainFlagValue = !Form->ShowAgainBox()->Checked();
    }
  } store{this, f.get()};
  return int32_t(f->ShowModal());
}
