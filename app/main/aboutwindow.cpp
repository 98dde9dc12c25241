/*
 * Builds the About dialog in code: a product label and two skinned buttons in a 300 x 135 client
 * area. The dialog uses the main window's skin data when its owner is the main window. Enter, Esc
 * or Close end it with mrOk; Enter and Esc are caught through KeyPreview in FormKeyDown. "Home
 * page" opens the site through the desktop's opener inside Guarded.
 */
#include "app/main/aboutwindow.h"

#include "app/main/bconvert.h"
#include "app/main/desktopopen.h"
#include "app/settings/guarded.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skinlabels.h"
#include "skin/engine/form/skinform.h"

namespace {

TbsSkinButton* NewButton(TAboutWindow* Owner, TbsSkinData* Skin, const String& Name, const String& Caption,
                         int32_t Left) {
  auto* b = new TbsSkinButton(Owner);
  b->SetName(Name);
  b->SetParent(Owner);
  b->SetCaption(Caption);
  // The buttons share one row at top 96, each 100 x 25, so Lefts of 40 and 160 leave a 20-pixel
  // gap; Skin may be null.
  b->SetBounds(Left, 96, 100, 25);
  b->SetSkinData(Skin);
  return b;
}

}  // namespace

TAboutWindow::TAboutWindow(TComponent* AOwner) : TForm(AOwner) {
  // With any other owner the skin stays null, and OnShow then leaves the window where
  // poScreenCenter put it.
  auto* main = dynamic_cast<TBatchConvert*>(AOwner);
  TbsSkinData* skin = main != nullptr ? main->bsSkinData1 : nullptr;
  SetCaption("About");
  SetBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  Font()->SetName("Arial");
  Font()->SetSize(8);
  SetKeyPreview(true);
  SetClientSize(TPoint{300, 135});
  auto* sf = new TbsSkinForm(this);
  sf->SetBorderIcons(TbsBorderIcons{TbsBorderIcon::biSystemMenu});
  sf->SetSkinData(skin);
  ProductLabel = new TbsSkinStdLabel(this);
  ProductLabel->SetName("ProductLabel");
  ProductLabel->SetParent(this);
  ProductLabel->SetCaption(String(kMainCaption) + "\n\nBatch conversion and renaming of pictures.");
  ProductLabel->SetBounds(20, 20, 260, 60);
  ProductLabel->SetSkinData(skin);
  BntHomePage = NewButton(this, skin, "BntHomePage", "Home page", 40);
  BntClose = NewButton(this, skin, "BntClose", "Close", 160);
  BntClose->SetModalResult(mrOk);
  BntClose->SetDefault(true);
  BntHomePage->OnClick = [](TObject*) { Guarded([] { OpenWithDesktop(kHomePage); }); };
  // Enter and Esc close the window from the start: the focus begins on
  // Close, not on the first button.
  SetActiveControl(BntClose);
  OnKeyDown = [this](TObject* S, uint16_t& K, TShiftState Sh) { FormKeyDown(S, K, Sh); };
  OnShow = [this, main](TObject*) {
    if (main != nullptr) main->CenterOnMainMonitor(this);
  };
  // AfterConstruction comes last, once every control and handler exists.
  AfterConstruction();
}

// Enter on a focused "Home page" is that button's alone.
void TAboutWindow::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
  // Returning leaves the key to the button itself, so Enter there opens the page and does not
  // close the dialog.
  if (Key == VK_RETURN && ActiveControl() == BntHomePage) return;
  if (Key == VK_RETURN || Key == VK_ESCAPE) SetModalResult(mrOk);
}
