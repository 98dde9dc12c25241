/*
 * Builds and runs a skinned progress window. BuildWindow creates a form holding a label, a gauge
 * and an optional Cancel button, laid out in dialog units measured from the form's font. Execute
 * then either runs that form modally through RunModal or shows it on top and returns at once.
 * While FShown holds, SetValue and SetLabelCaption update the live controls, and a gauge at its
 * maximum ends the window. FInWindowCall, set by OnWindow around Show or ShowModal, stops the
 * destructor from deleting the window under that call. Forget drops the control pointers once the
 * window is over.
 */
#include "skin/controls/skinprogressdialog.h"

#include "platform/gui/text.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/scopeguard.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinlabels.h"
#include "skin/engine/data/resstrdata.h"
#include "skin/engine/form/skinform.h"

// Horizontal values are quarters of CW and vertical ones eighths of CH. For example, CW 7 and CH
// 16 give a client width of 315, a label at 14,16, a label maximum width of 287 and a button
// height of 28.
TbsProgressGeometry ProgressDialogGeometry(int32_t CW, int32_t CH) {
  return TbsProgressGeometry{MulDiv(180, CW, 4), MulDiv(8, CW, 4), MulDiv(8, CH, 8), MulDiv(164, CW, 4),
                             MulDiv(14, CH, 8)};
}

namespace {

// The average width of the 52 letters and their height in the form's font.
void DialogUnits(TForm* F, int32_t& CW, int32_t& CH) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // The canvas takes the form's font first, so the letters are measured in that font rather than
  // in the canvas's own.
  F->Canvas()->Font()->Assign(F->Font());
  TSize s{};
  GetTextExtentPoint32(F->Canvas()->Handle(), kLetters, 52, &s);
  // Integer division truncates: a total width of 364 gives 7.
  CW = s.cx / 52;
  CH = s.cy;
}

// Each default font gets its own instance, so assigning one of the three through its setter leaves
// the other two unchanged.
std::unique_ptr<TFont> ArialFont() {
  auto f = std::make_unique<TFont>();
  f->SetName("Arial");
  f->SetHeight(14);
  f->SetStyle(TFontStyles{});
  return f;
}

}  // namespace

// FCancelText is the fallback Cancel caption, used when the control skin gives no text of its own.
TbsSkinProgressDialog::TbsSkinProgressDialog(TComponent* AOwner)
    : TComponent(AOwner),
      FCancelText(BuiltInResStr("MSG_BTN_CANCEL")),
      FDefaultLabelFont(ArialFont()),
      FDefaultButtonFont(ArialFont()),
      FDefaultGaugeFont(ArialFont()) {}

// Freed from a handler inside the window's Show or modal loop, the dialog
// leaves the window to Execute, which frees it once the call is back.
TbsSkinProgressDialog::~TbsSkinProgressDialog() {
  TForm* f = FForm.Get();
  if (f == nullptr) return;
  // Both handlers capture this, so they are detached before the dialog goes.
  f->OnClose = nullptr;
  f->OnShow = nullptr;
  if (!FInWindowCall) {
    delete f;
    return;
  }
  // The window is left to the pending call. mrCancel ends a modal loop, so ShowModal returns
  // without mrOk.
  f->SetModalResult(mrCancel);
}

// FSkinData and FCtrlSkinData were registered for free notification through SetReference, so a
// freed skin arrives here and is dropped.
void TbsSkinProgressDialog::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FSkinData) FSkinData = nullptr;
  if (AComponent == FCtrlSkinData) FCtrlSkinData = nullptr;
}

// The window itself is not freed here. With the pointers cleared, SetValue and SetLabelCaption
// only store their values, and Execute can build a new window.
void TbsSkinProgressDialog::Forget() {
  FShown = false;
  FGauge = nullptr;
  FLabel = nullptr;
  FForm = nullptr;
}

// A value at or above the maximum is the end of the work, not a cancel.
void TbsSkinProgressDialog::WindowClose(TObject*, TCloseAction& Action) {
  // Forget runs before OnCancel fires, so a handler that calls SetValue or Execute finds no
  // window.
  Forget();
  Action = TCloseAction::caFree;
  // With MaxValue 100, closing at FValue 100 fires nothing, while closing at 40 fires OnCancel.
  if (!Completed()) FireEvent(OnCancel, this);
}

void TbsSkinProgressDialog::SetValue(int32_t Value) {
  // FValue is kept even when no window is shown, and BuildWindow gives it to the next gauge.
  FValue = Value;
  if (!FShown || FGauge == nullptr) return;
  FGauge->SetValue(Value);
  FGauge->Update();
  // The test uses the gauge's own value and maximum after the update.
  if (FGauge->Value() != FGauge->MaxValue()) return;
  // In modal mode, mrOk ends ShowModal and RunModal answers true. In stay-on-top mode, Close runs
  // WindowClose, which sees Completed and fires no OnCancel.
  if (ShowType == TbsPDShowType::stModal)
    FForm->SetModalResult(mrOk);
  else
    FForm->Close();
}

void TbsSkinProgressDialog::SetLabelCaption(const String& Value) {
  LabelCaption = Value;
  if (!FShown || FLabel == nullptr) return;
  FLabel->SetCaption(Value);
  FLabel->Update();
}

void TbsSkinProgressDialog::AddCancelButton(TForm* F, bool CancelEnabled, int32_t ButtonH) {
  auto* b = new TbsSkinButton(F);
  b->SetParent(F);
  b->SetDefaultFont(FDefaultButtonFont.get());
  b->SetUseSkinFont(UseSkinFont);
  const TbsResourceStrData* table = FCtrlSkinData != nullptr ? FCtrlSkinData->ResourceStrData() : nullptr;
  // An absent table or an empty string falls back to FCancelText.
  const String text = table != nullptr ? table->GetResStr("MSG_BTN_CANCEL") : String();
  b->SetCaption(text.empty() ? FCancelText : text);
  // The close handler reports the cancel; the window goes after this click.
  if (ShowType == TbsPDShowType::stStayOnTop) b->OnClick = [F](TObject*) { F->Close(); };
  // mrCancel ends a modal loop with a result other than mrOk, so RunModal answers false. SetCancel
  // binds the Escape key to the button.
  b->SetModalResult(mrCancel);
  b->SetCancel(true);
  // FGauge must already exist. The button is 85 pixels wide, right-aligned with the gauge and
  // placed 15 pixels below it.
  b->SetBounds(FGauge->Left() + FGauge->Width() - 85, FGauge->Top() + FGauge->Height() + 15, 85, ButtonH);
  b->SetDefaultHeight(ButtonH);
  b->SetSkinDataName(ButtonSkinDataName);
  b->SetSkinData(FCtrlSkinData);
  // The client height grows to take in the button plus a 13-pixel margin.
  F->SetClientHeight(b->Top() + b->Height() + 13);
  b->SetEnabled(CancelEnabled);
}

TForm* TbsSkinProgressDialog::BuildWindow(bool CancelEnabled) {
  auto* f = new TForm(Application);
  f->SetBorderStyle(TBorderStyle::bsSingle);
  if (ShowType == TbsPDShowType::stStayOnTop) {
    f->SetFormStyle(TFormStyle::fsStayOnTop);
    // Only the stay-on-top window gets a close handler. The modal window is owned and freed by
    // RunModal.
    f->OnClose = [this](TObject* Sender, TCloseAction& Action) { WindowClose(Sender, Action); };
  }
  f->SetCaption(Caption);
  f->SetPosition(TPosition::poScreenCenter);
  f->OnShow = [this](TObject*) { FireEvent(OnShow, this); };
  auto* sf = new TbsSkinForm(f);
  sf->SetBorderIcons(TbsBorderIcons{});
  sf->HideCaptionButtons = !ShowCloseButton;
  sf->SetSkinData(FSkinData);
  sf->SetMenusSkinData(FCtrlSkinData);
  sf->SetAlphaBlend(AlphaBlend);
  sf->AlphaBlendAnimation = AlphaBlendAnimation;
  sf->SetAlphaBlendValue(AlphaBlendValue);

  int32_t cw = 0, ch = 0;
  // Measuring needs the form and its font, so it happens after the form exists.
  DialogUnits(f, cw, ch);
  const TbsProgressGeometry g = ProgressDialogGeometry(cw, ch);
  f->SetClientWidth(g.ClientWidth);

  FLabel = new TbsSkinStdLabel(f);
  FLabel->SetParent(f);
  FLabel->SetLeft(g.LabelLeft);
  FLabel->SetTop(g.LabelTop);
  FLabel->Constraints()->SetMaxWidth(g.LabelMaxWidth);
  FLabel->SetWordWrap(false);
  FLabel->SetDefaultFont(FDefaultLabelFont.get());
  FLabel->SetUseSkinFont(UseSkinFont);
  FLabel->SetSkinDataName(LabelSkinDataName);
  FLabel->SetSkinData(FCtrlSkinData);
  FLabel->SetCaption(LabelCaption);

  FGauge = new TbsSkinGauge(f);
  FGauge->SetParent(f);
  FGauge->SetMinValue(MinValue);
  FGauge->SetMaxValue(MaxValue);
  FGauge->SetShowPercent(ShowPercent);
  // A value set before Execute shows at once.
  FGauge->SetValue(FValue);
  FGauge->SetDefaultFont(FDefaultGaugeFont.get());
  FGauge->SetUseSkinFont(UseSkinFont);
  FGauge->SetLeft(FLabel->Left());
  // The gauge sits 5 pixels under the label and spans the width up to a 13-pixel right margin.
  FGauge->SetTop(FLabel->Top() + FLabel->Height() + 5);
  FGauge->SetDefaultWidth(f->ClientWidth() - FLabel->Left() - 13);
  FGauge->SetSkinDataName(GaugeSkinDataName);
  FGauge->SetSkinData(FCtrlSkinData);

  if (ShowCancelButton)
    AddCancelButton(f, CancelEnabled, g.ButtonHeight);
  else
    f->SetClientHeight(FGauge->Top() + FGauge->Height() + 15);
  return f;
}

bool TbsSkinProgressDialog::OnWindow(const std::function<void()>& Call) {
  // The destructor reads this flag to leave the window alone during Call.
  FInWindowCall = true;
  auto done = ScopeExit([this] { FInWindowCall = false; });
  if (Survives(Call)) return true;
  // If Call freed the dialog, the guard is dismissed so it does not write to the freed object.
  done.Dismiss();
  return false;
}

bool TbsSkinProgressDialog::RunModal(TForm* F) {
  // The unique_ptr frees the modal window on every return, including when the dialog itself was
  // freed during the loop.
  std::unique_ptr<TForm> owned(F);
  auto forget = ScopeExit([this] { Forget(); });
  int32_t result = mrNone;
  // When the dialog did not survive, Forget is skipped because this is gone.
  if (!OnWindow([&] { result = int32_t(F->ShowModal()); })) forget.Dismiss();
  return result == mrOk;
}

bool TbsSkinProgressDialog::Execute(bool CancelEnabled) {
  // A second Execute while a window is up builds nothing and answers false.
  if (FShown) return false;
  TForm* f = BuildWindow(CancelEnabled);
  FForm = f;
  FShown = true;
  if (ShowType == TbsPDShowType::stModal) return RunModal(f);
  // The local reference, not FForm, is used after Show, because the dialog may be freed during the
  // call.
  const TComponentRef<TForm> window(f);
  if (!OnWindow([f] { f->Show(); })) {
    // A dialog freed during Show left the window to this call.
    delete window.Get();
    return false;
  }
  if (FLabel != nullptr) FLabel->Repaint();
  // The stay-on-top mode always answers false and lets the caller keep working.
  return false;
}
