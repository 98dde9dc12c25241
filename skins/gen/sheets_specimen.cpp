// The "specimen" page: the specimen window with the native and the skinned
// frame, maximised and rolled up, its menu bar with the skin submenu open,
// the message and progress dialogs, and one mid-transition frame of a button
// and of a menu item.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/win_readback.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinprogressdialog.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/menus/skinmainmenubar.h"
#include "skin/engine/menus/skinmenus.h"
#include "skins/gen/lint.h"
#include "skins/gen/sheets.h"
#include "skins/gen/sheets_live.h"
#include "skins/gen/specimen.h"

namespace {

// Copies the top-left corner of R, clamped to R's own size on each axis. For example, a 1000 x 600
// raster cropped to 760 x 80 gives 760 x 80, and a 300 x 50 raster cropped the same way stays 300
// x 50.
TRaster Crop(const TRaster& R, int32_t W, int32_t H) {
  TRaster out(std::min(W, R.Width()), std::min(H, R.Height()));
  for (int32_t y = 0; y < out.Height(); ++y)
    for (int32_t x = 0; x < out.Width(); ++x) out.Set(x, y, R.At(x, y));
  return out;
}

// Holds one specimen form, built from the skin, for the whole page. Each step drives that form (or
// a host window of its own) into a state, reads the pixels back, then puts the form back so the
// next step starts from its normal look with no menu open.
class TSpecimenSheet {
 public:
  explicit TSpecimenSheet(TbsSkinData& Skin) : FSkin(Skin), FForm(MakeSpecimen(Skin)) {}

  TRaster Render() {
    std::vector<std::vector<TRaster>> rows(1);
    // The first row is the specimen unskinned, then skinned.
    for (bool skinned : {false, true}) rows[0].push_back(SpecimenPixels(*FForm, FSkin, skinned));
    rows.push_back(MaximisedAndRolledUp());
    rows.push_back({SkinSubmenu(), MidTransitionButton(), MidTransitionMenuItem()});
    rows.push_back(Dialogs());
    // Runs after every capture, so the skin leaves this page with its skinnable-form flag set to
    // true.
    FSkin.SetSkinnableForm(true);
    return BuildSheetPage(rows);
  }

 private:
  std::vector<TRaster> MaximisedAndRolledUp() {
    TbsSkinForm* sf = FForm->SkinForm();
    // Goes to window state 2, then back to 0 before rolling up. Only the top-left 760 x 80 of the
    // maximised window is kept for the page.
    sf->SetWindowState(2);
    PumpLive();
    const TRaster max = Crop(LiveWindowRaster(FForm->Handle(), true), 760, 80);
    sf->SetWindowState(0);
    sf->SetRollUpState(true);
    PumpLive();
    const TRaster rolled = LiveWindowRaster(FForm->Handle(), true);
    // Unrolls the form and pumps messages, so the later rows find the form at its normal size.
    sf->SetRollUpState(false);
    PumpLive();
    return {max, rolled};
  }

  // The Settings drop-down with its "Change skin" submenu open.
  TRaster SkinSubmenu() {
    TbsSkinMainMenuBar* bar = FForm->MenuBar();
    // Top item 2 is "&Settings", the third item BuildMenus adds after File and Edit. Pressing it
    // opens its drop-down.
    bar->Items(2)->MouseDown(0, 0, TMouseButton::mbLeft);
    PumpLive();
    TbsSkinMenu* menu = FForm->SkinForm()->SkinMenu();
    // Down reaches "Change skin", the first entry; Right opens its submenu. Each key is sent only
    // if a menu window is open.
    if (menu->WindowCount() > 0) menu->LastWindow()->ProcessKey(VK_DOWN);
    if (menu->WindowCount() > 0) menu->LastWindow()->ProcessKey(VK_RIGHT);
    PumpLive();
    const TPoint p = bar->ClientToScreen(TPoint{0, 0});
    TRect r{p.X, p.Y, p.X + bar->Width(), p.Y + bar->Height()};
    // Grows the menu bar's screen rectangle to cover every open menu window, so one desktop read
    // takes in the bar and both menus.
    for (int32_t i = 0; i < menu->WindowCount(); ++i) {
      // The old union is copied so UnionRect does not read from the rectangle it is writing.
      const TRect soFar = r;
      UnionRect(r, soFar, menu->Windows(i)->BoundsRect());
    }
    const TRaster out = DesktopPart(r);
    // Closing the menu and resetting the bar leaves no pressed top item for the mid-transition
    // menu step.
    menu->CloseMenu();
    bar->ResetItems();
    PumpLive();
    return out;
  }

  // A button under the pointer, the hover transition stepped on the virtual
  // clock until it is 0.4 of the way.
  TRaster MidTransitionButton() {
    // This transition is captured with effects on, while SpecimenPage holds a TEffectsOff over the
    // rest of the page.
    TEffectsOn on(FSkin);
    TForm host(nullptr);
    host.SetBorderStyle(TBorderStyle::bsNone);
    host.SetBounds(700, 600, 120, 45);
    auto* b = new TbsSkinButton(&host);
    b->SetParent(&host);
    b->SetBounds(10, 10, 100, 25);
    b->SetCaption("Convert");
    b->SetSkinData(&FSkin);
    host.Show();
    PumpLive();
    const TPoint p = b->ClientToScreen(TPoint{50, 12});
    Headless().MouseMove(p.X, p.Y);
    // Steps the headless clock until the button's MorphPos reaches 0.4. The 2000 bounds the wait.
    Headless().RunUntil([&] { return b->MorphPos() >= 0.4; }, 2000);
    const TRaster out = LiveWindowRaster(host.Handle(), false);
    HoverAway();
    return out;
  }

  TRaster MidTransitionMenuItem() {
    TEffectsOn on(FSkin);
    TbsSkinMainMenuBar* bar = FForm->MenuBar();
    bar->Items(0)->MouseDown(0, 0, TMouseButton::mbLeft);
    PumpLive();
    TbsSkinMenu* menu = FForm->SkinForm()->SkinMenu();
    // This 1 x 1 raster is what the page gets when the File drop-down does not open.
    TRaster out(1, 1);
    if (menu->WindowCount() > 0) {
      TbsSkinPopupWindow* w = menu->LastWindow();
      // Takes the second entry of the drop-down, if there is one. Its hot state and morph position
      // are set directly, not by moving the pointer.
      TbsSkinMenuItem* item = w->ItemCount() > 1 ? w->Items(1) : nullptr;
      if (item != nullptr) {
        item->IsHot = true;
        item->SetMorphPos(0.4);
        w->Repaint();
        PumpLive();
      }
      // The window is read back even when no item was found, showing the drop-down without the
      // transition.
      out = DesktopPart(w->BoundsRect());
    }
    menu->CloseMenu();
    bar->ResetItems();
    PumpLive();
    return out;
  }

  // Builds three message forms (information with OK, confirmation with Yes/No/Cancel, error with
  // OK), then the progress dialog at 40.
  std::vector<TRaster> Dialogs() {
    TbsSkinMessage message(nullptr);
    message.SetSkinData(&FSkin);
    message.SetCtrlSkinData(&FSkin);
    using B = TMsgDlgBtn;
    struct TCase {
      const char* Text;
      TMsgDlgType Kind;
      TMsgDlgButtons Buttons;
    } cases[] = {
        {"12 files were converted.", TMsgDlgType::mtInformation, TMsgDlgButtons{B::mbOK}},
        {"Replace the existing files?", TMsgDlgType::mtConfirmation, TMsgDlgButtons{B::mbYes, B::mbNo, B::mbCancel}},
        {"The folder cannot be written.", TMsgDlgType::mtError, TMsgDlgButtons{B::mbOK}},
    };
    std::vector<TRaster> out;
    for (const TCase& c : cases) {
      // The unique_ptr destroys each message form at the end of its loop pass, after its pixels
      // are read.
      std::unique_ptr<TbsMessageForm> f(message.CreateMessageForm(c.Text, c.Kind, c.Buttons));
      f->Show();
      PumpLive();
      out.push_back(LiveWindowRaster(f->Handle(), true));
    }
    TbsSkinProgressDialog progress(nullptr);
    progress.SetSkinData(&FSkin);
    progress.SetCtrlSkinData(&FSkin);
    progress.Execute(true);
    progress.SetValue(40);
    PumpLive();
    // The progress window is read only if Execute left one open.
    if (progress.Window() != nullptr) out.push_back(LiveWindowRaster(progress.Window()->Handle(), true));
    return out;
  }

  TbsSkinData& FSkin;
  std::unique_ptr<TSpecimenForm> FForm;
};

}  // namespace

// Effects are off for the whole render, apart from the two mid-transition steps, which turn them
// on themselves.
TRaster SpecimenPage(TbsSkinData& Skin) {
  TEffectsOff off(Skin);
  return TSpecimenSheet(Skin).Render();
}
