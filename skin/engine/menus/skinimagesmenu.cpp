/*
 * Runs a popup that shows a grid of images from an image list and lets the user pick one. The
 * component owns the item collection and the settings; Popup creates a popup window that lays out
 * cells, sizes and places itself, shows, then hooks application messages and captures the mouse. A
 * left release over a cell sets ItemIndex and closes with a choice, while other presses, keys and
 * menu-ending messages close without one. CloseWindow detaches the window at once, hides it and
 * hands it to FReleaser, then fires the close, click and change events, any of which may free the
 * menu.
 */
#include "skin/engine/menus/skinimagesmenu.h"

#include <algorithm>

#include "platform/gui/text.h"
#include "platform/gui/win_paint.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/forms.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinbuttonimage.h"
#include "skin/engine/form/appmessagehook.h"
#include "skin/engine/form/skinhint.h"
#include "skin/engine/menus/skinmenus.h"

namespace {

bool InRect(const TRect& R, const TPoint& P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

// The messages anywhere in the application that end an open images menu:
// those that end the skinned menus, except a left press (the window judges
// its own presses), and every key, as the menu has no keyboard navigation.
bool IsImagesMenuCloseMessage(uint32_t Msg) {
  switch (Msg) {
    case WM_LBUTTONDOWN: return false;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR: return true;
    default: return IsMenuCloseMessage(Msg);
  }
}

TbsDataSkinControl* ControlByName(TbsSkinData* Skin, const String& Name) {
  // A negative index means there is no control of that name; the object lookup below works the
  // same way.
  const int32_t index = Skin->GetControlIndex(Name);
  return index < 0 ? nullptr : Skin->ControlDescriptions[size_t(index)].get();
}

TbsDataSkinObject* ObjectByName(TbsSkinData* Skin, const String& Name) {
  const int32_t index = Skin->GetIndex(Name);
  return index < 0 ? nullptr : Skin->SkinObjects[size_t(index)].get();
}

}  // namespace

// ---- Items ------------------------------------------------------------------------------------

void TbsImagesMenuItem::Assign(TPersistent* Source) {
  // Other sources go to the base collection item's Assign; CellRect is layout state and is not
  // copied.
  auto* item = dynamic_cast<TbsImagesMenuItem*>(Source);
  if (item == nullptr) {
    TCollectionItem::Assign(Source);
    return;
  }
  ImageIndex = item->ImageIndex;
  Caption = item->Caption;
  Button = item->Button;
  Hint = item->Hint;
}

TbsImagesMenuItems::TbsImagesMenuItems(TbsSkinImagesMenu* AOwner)
    : TOwnedCollection(AOwner, CollectionItemFactory<TbsImagesMenuItem>()) {}

// ---- The menu -----------------------------------------------------------------------------------

TbsSkinImagesMenu::TbsSkinImagesMenu(TComponent* AOwner)
    : TComponent(AOwner),
      FImagesItems(std::make_unique<TbsImagesMenuItems>(this)),
      FDefaultFont(std::make_unique<TFont>()) {
  // Default font, used whenever the skin's font is not.
  FDefaultFont->SetName("Arial");
  FDefaultFont->SetHeight(14);
}

TbsSkinImagesMenu::~TbsSkinImagesMenu() {
  // A window that is still open is hidden and queued, so FreeAll frees it together with any
  // windows already waiting, before the owned components go.
  if (FImagesWindow != nullptr) {
    FImagesWindow->GiveBack();
    FReleaser.Add(FImagesWindow);
    FImagesWindow = nullptr;
  }
  FReleaser.FreeAll();
  DestroyComponents();
}

void TbsSkinImagesMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // References to a freed image list, skin or hint are dropped, so the menu is left with no
  // pointer to them; the setters register for this notification.
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FSkinData) FSkinData = nullptr;
  if (AComponent == FSkinHint) FSkinHint = nullptr;
}

void TbsSkinImagesMenu::SetImages(TCustomImageList* Value) {
  FImages = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TbsSkinImagesMenu::SetSkinData(TbsSkinData* Value) {
  FSkinData = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TbsSkinImagesMenu::SetSkinHint(TbsSkinHint* Value) {
  FSkinHint = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TbsSkinImagesMenu::SetColumnsCount(int32_t Value) {
  // Values outside 1..50 are ignored and the old count stays.
  if (Value >= 1 && Value <= 50) FColumnsCount = Value;
}

TbsImagesMenuItem* TbsSkinImagesMenu::GetSelectedItem() const {
  // -1 or any index past the collection gives no item.
  if (ItemIndex < 0 || ItemIndex >= FImagesItems->Count()) return nullptr;
  return FImagesItems->Items(ItemIndex);
}

int32_t TbsSkinImagesMenu::SelectedImageIndex() const {
  TbsImagesMenuItem* item = GetSelectedItem();
  return item != nullptr ? item->ImageIndex : -1;
}

String TbsSkinImagesMenu::SelectedCaption() const {
  TbsImagesMenuItem* item = GetSelectedItem();
  return item != nullptr ? item->Caption : String();
}

// An empty collection opens nothing, as an image list without images does.
void TbsSkinImagesMenu::Popup(const TRect& R) {
  // The open window's close handlers may free the menu.
  if (FImagesWindow != nullptr && !Survives([this] { CloseWindow(false); })) return;
  if (!FireEvent(OnMenuPopup, this)) return;
  // The checks follow OnMenuPopup, so items or images its handler adds are counted; when there are
  // none, no window opens.
  if (FImages == nullptr || FImages->Count() == 0 || FImagesItems->Count() == 0) return;
  // The index at opening lets CloseWindow tell whether the choice changed.
  ItemIndexAtPopup = ItemIndex;
  FImagesWindow = new TbsSkinImagesMenuPopupWindow(this);
  FImagesWindow->Show(R);
}

void TbsSkinImagesMenu::CloseWindow(bool AChoose) {
  if (FImagesWindow == nullptr) return;
  TbsSkinImagesMenuPopupWindow* w = FImagesWindow;
  // FImagesWindow is cleared first, so re-entrant calls from the handlers find no window and
  // return. The window is hidden and queued rather than deleted, since this can run inside the
  // window's own MouseUp.
  FImagesWindow = nullptr;
  w->GiveBack();
  FReleaser.Add(w);
  // Each handler may free the menu: the rest are then not asked.
  if (!FireEvent(OnInternalMenuClose, this) || !FireEvent(OnMenuClose, this)) return;
  // Without a choice, or with no item chosen, only the close events fire. With one, the item's
  // OnClick and then OnItemClick fire, and the change events fire only if ItemIndex differs from
  // its value at popup: choosing item 2 again when 2 was selected fires no OnChange.
  if (!AChoose || ItemIndex == -1) return;
  if (TbsImagesMenuItem* item = GetSelectedItem(); item != nullptr && !FireEvent(item->OnClick, this)) return;
  if (!FireEvent(OnItemClick, this) || ItemIndex == ItemIndexAtPopup) return;
  if (FireEvent(OnInternalChange, this)) FireEvent(OnChange, this);
}

// ---- The window: showing and closing -----------------------------------------------------------------

TbsSkinImagesMenuPopupWindow::TbsSkinImagesMenuPopupWindow(TbsSkinImagesMenu* AOwner)
    : TbsSkinPopupFrameWindow(AOwner), OwnerImagesMenu(AOwner) {}

// GiveBack is guarded, so a window already given back is not hidden or unhooked twice.
TbsSkinImagesMenuPopupWindow::~TbsSkinImagesMenuPopupWindow() { GiveBack(); }

void TbsSkinImagesMenuPopupWindow::LookUpSkin() {
  // All skin state is cleared first, so a skin that is gone or has no frame leaves the window
  // unskinned.
  WindowSkinData = nullptr;
  WindowDescription = nullptr;
  FramePicture = FrameMask = nullptr;
  TakeSkinFrame(OwnerImagesMenu->SkinData(), true);
}

TbsDataSkinButtonControl* TbsSkinImagesMenuPopupWindow::ButtonDescription() const {
  if (WindowSkinData == nullptr) return nullptr;
  TbsDataSkinControl* d = ControlByName(WindowSkinData, "menuitembutton");
  // Skins without a menu item button fall back to the resize button's look.
  if (d == nullptr) d = ControlByName(WindowSkinData, "resizebutton");
  return dynamic_cast<TbsDataSkinButtonControl*>(d);
}

TbsDataSkinMenuItem* TbsSkinImagesMenuPopupWindow::MenuItemObject() const {
  if (WindowSkinData == nullptr) return nullptr;
  TbsDataSkinObject* o = ObjectByName(WindowSkinData, "menuitem");
  // The object is looked up in lower case, then in upper case.
  if (o == nullptr) o = ObjectByName(WindowSkinData, "MENUITEM");
  return dynamic_cast<TbsDataSkinMenuItem*>(o);
}

void TbsSkinImagesMenuPopupWindow::Show(const TRect& R) {
  const TbsSkinImagesMenu& menu = *OwnerImagesMenu;
  HandleNeeded();
  // Order matters: the cells use the skin's items rect, the size uses the cells' extent, and the
  // position uses the final size.
  LookUpSkin();
  ArrangeCells();
  CalcSize();
  PlaceFrame();
  SetSkinRegion();
  FindShowPos(R);
  const bool fade = menu.AlphaBlend && menu.AlphaBlendAnimation;
  // With fading the window shows fully transparent and FadeIn raises it to AlphaBlendValue;
  // without fading it shows at that value at once.
  if (menu.AlphaBlend) SetLayeredAlpha(fade ? 0 : menu.AlphaBlendValue);
  ShowTopmostAt(FShowPos);
  if (fade) {
    // A pumped message may close the menu, and this window with it.
    if (Application != nullptr && !Survives([] { Application->ProcessMessages(); })) return;
    FadeIn(menu.AlphaBlendValue);
  }
  // The hook and the capture come last, so a window closed during the fade gets neither. The
  // capture routes presses outside the window here.
  FAppHookId = PushAppMessageHook([this](TMSG& Msg, bool& Handled) { AppMessage(Msg, Handled); });
  SetCapture(Handle());
}

void TbsSkinImagesMenuPopupWindow::ArrangeCells() {
  const TbsSkinImagesMenu& menu = *OwnerImagesMenu;
  TbsImagesMenuItems* items = menu.ImagesItems();
  // Each cell is the image size plus 10, and a row holds ColumnsCount cells: 16-pixel images in 3
  // columns give 26-pixel cells and a 78-wide row.
  const int32_t cw = menu.Images()->Width() + 10, ch = menu.Images()->Height() + 10;
  FRowWidth = menu.ColumnsCount() * cw;
  const TPoint start =
      Skinned() ? TPoint{WindowDescription->ItemsRect.Left, WindowDescription->ItemsRect.Top} : TPoint{5, 5};
  const int32_t x0 = start.X;
  int32_t x = x0, y = start.Y;
  for (int32_t i = 0; i < items->Count(); ++i) {
    TbsImagesMenuItem* item = items->Items(i);
    // A Button item takes a whole row, closing a part-filled row first, and the next item starts a
    // new row; rows are ch + 1 apart.
    if (item->Button) {
      if (x != x0) y += ch + 1;
      item->CellRect = TRect{x0, y, x0 + FRowWidth, y + ch};
      y += ch + 1;
      x = x0;
      continue;
    }
    item->CellRect = TRect{x, y, x + cw, y + ch};
    x += cw;
    // The row wraps when the next cell would cross its right edge.
    if (x + cw > x0 + FRowWidth) {
      x = x0;
      y += ch + 1;
    }
  }
  // Items(0) needs a non-empty collection, which Popup ensures. The content rect runs from the
  // first cell's top-left to the last cell's bottom and is one row wide.
  const TRect first = items->Items(0)->CellRect;
  FContentRect =
      TRect{first.Left, first.Top, first.Left + FRowWidth, items->Items(items->Count() - 1)->CellRect.Bottom};
}

void TbsSkinImagesMenuPopupWindow::CalcSize() {
  const int32_t contentH = RectHeight(FContentRect);
  if (Skinned()) {
    // The frame picture is grown by the difference between the content and the skin's items rect,
    // so the items rect fits the cells exactly.
    const TRect& ir = WindowDescription->ItemsRect;
    SetBounds(Left(), Top(), FramePicture->Width() + FRowWidth - RectWidth(ir),
              FramePicture->Height() + contentH - RectHeight(ir));
  } else {
    // Plain windows keep a 5-pixel margin on each side, matching the start at (5, 5).
    SetBounds(Left(), Top(), FRowWidth + 10, contentH + 10);
  }
}

void TbsSkinImagesMenuPopupWindow::FindShowPos(const TRect& R) {
  TRect a{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  GetMonitorRect(Handle(), true, a);
  // The window opens below R, flips above it when its bottom would leave the area, moves left when
  // its right edge would, and is finally kept inside the area's top-left corner.
  int32_t x = R.Left, y = R.Bottom;
  if (y + Height() > a.Bottom) y = R.Top - Height();
  if (x + Width() > a.Right) x = a.Right - Width();
  FShowPos = TPoint{std::max(x, a.Left), std::max(y, a.Top)};
}

void TbsSkinImagesMenuPopupWindow::Close(bool AChoose) { OwnerImagesMenu->CloseWindow(AChoose); }

void TbsSkinImagesMenuPopupWindow::GiveBack() {
  if (FGivenBack) return;
  FGivenBack = true;
  if (OwnerImagesMenu->ShowHints) HideHint();
  if (HandleAllocated()) {
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Capture is released only while this window holds it, so another window's capture is not
    // taken away.
    if (GetCapture() == Handle()) ReleaseCapture();
  }
  RemoveAppMessageHook(FAppHookId);
  FAppHookId = 0;
}

void TbsSkinImagesMenuPopupWindow::HandlersReturned() { OwnerImagesMenu->ScheduleRelease(); }

void TbsSkinImagesMenuPopupWindow::AppMessage(TMSG& Msg, bool&) {
  if (IsImagesMenuCloseMessage(Msg.message)) Close(false);
}

// ---- The window: messages and mouse ---------------------------------------------------------------

void TbsSkinImagesMenuPopupWindow::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // Erasing is skipped because Paint covers the whole window from one bitmap, which avoids
    // flicker.
    case WM_ERASEBKGND: Message.Result = 1; return;
    case CM_MOUSELEAVE: MouseLeaveMessage(Message); return;
    case WM_LBUTTONDOWN:
    // Double clicks are handled as presses, so a fast second click outside also closes the menu.
    case WM_LBUTTONDBLCLK: ButtonDownMessage(Message); return;
    default: TbsSkinPopupFrameWindow::Dispatch(Message); return;
  }
}

// A press outside the window (it comes here through the capture) ends the
// menu without a choice.
void TbsSkinImagesMenuPopupWindow::ButtonDownMessage(TMessage& Message) {
  TbsSkinPopupFrameWindow::Dispatch(Message);
  // The base handler may already have closed the window, and then nothing more is done.
  if (FGivenBack) return;
  TPoint p{};
  GetCursorPos(&p);
  // Only presses with the cursor over another window close; presses inside are left to MouseDown
  // and MouseUp.
  if (WindowFromPoint(p) != Handle()) Close(false);
}

void TbsSkinImagesMenuPopupWindow::MouseLeaveMessage(TMessage& Message) {
  TbsSkinPopupFrameWindow::Dispatch(Message);
  HideHint();
  // Leaving clears both hot cells, so no cell stays highlighted.
  HotCell = PrevHotCell = -1;
  Invalidate();
}

int32_t TbsSkinImagesMenuPopupWindow::CellAt(const TPoint& P) const {
  TbsImagesMenuItems* items = OwnerImagesMenu->ImagesItems();
  // Cells are half-open, so their right and bottom edges belong to the gap or the next cell; the
  // first hit wins and -1 means no cell.
  for (int32_t i = 0; i < items->Count(); ++i)
    if (InRect(items->Items(i)->CellRect, P)) return i;
  return -1;
}

void TbsSkinImagesMenuPopupWindow::HideHint() {
  if (TbsSkinHint* hint = OwnerImagesMenu->SkinHint()) hint->HideHint();
}

void TbsSkinImagesMenuPopupWindow::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TbsSkinPopupFrameWindow::MouseMove(Shift, X, Y);
  const int32_t cell = CellAt(TPoint{X, Y});
  // Work happens only when the hot cell changes: a repaint, then a hint for the new cell if hints
  // are on, a hint component is set and the cell has text.
  if (cell == HotCell) return;
  PrevHotCell = HotCell;
  HotCell = cell;
  Invalidate();
  TbsSkinHint* hint = OwnerImagesMenu->SkinHint();
  if (!OwnerImagesMenu->ShowHints || HotCell == -1 || hint == nullptr) return;
  hint->HideHint();
  const String& text = OwnerImagesMenu->ImagesItems()->Items(HotCell)->Hint;
  if (!text.empty()) hint->ActivateHintText(text);
}

void TbsSkinImagesMenuPopupWindow::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TbsSkinPopupFrameWindow::MouseDown(Button, Shift, X, Y);
  HideHint();
  MouseDownInWindow = true;
  // Marks a press in the window; a press on a cell moves Paint's pressed look from the selected
  // item to the cell under the mouse.
  MouseDownOnCell = CellAt(TPoint{X, Y}) != -1;
  Invalidate();
}

void TbsSkinImagesMenuPopupWindow::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TbsSkinPopupFrameWindow::MouseUp(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft || FGivenBack) return;
  if (!MouseDownInWindow) {
    SetCapture(Handle());  // the end of the click that opened the menu
    return;
  }
  const int32_t cell = CellAt(TPoint{X, Y});
  // A release on a cell chooses it, and one elsewhere in the window closes without a choice.
  if (cell != -1) OwnerImagesMenu->ItemIndex = cell;
  Close(cell != -1);
}

// ---- The window: painting -----------------------------------------------------------------------------

void TbsSkinImagesMenuPopupWindow::Paint() {
  const int32_t w = Width(), h = Height();
  if (w <= 0 || h <= 0) return;
  // The skin is looked up on each paint, so a skin removed while the menu is open gives the plain
  // look.
  LookUpSkin();
  TBitmap b;
  b.SetSize(w, h);
  TCanvas* c = b.Canvas();
  PaintBackground(c);
  const TbsSkinImagesMenu& menu = *OwnerImagesMenu;
  TbsImagesMenuItems* items = menu.ImagesItems();
  TCustomImageList* images = menu.Images();
  const int32_t selected = menu.ShowSelectedItem ? menu.ItemIndex : -1;
  for (int32_t i = 0; i < items->Count(); ++i) {
    TbsImagesMenuItem* item = items->Items(i);
    // While no press is on a cell, the selected item looks pressed; during a press on a cell, the
    // cell under the mouse does instead. A hot cell that is also pressed gets only the pressed
    // look.
    const bool pressed = (i == selected && !MouseDownOnCell) || (i == HotCell && MouseDownOnCell);
    const bool hot = i == HotCell && !pressed;
    if (pressed || hot) DrawCellFrame(c, item->CellRect, pressed);
    const bool image = images != nullptr && item->ImageIndex >= 0 && item->ImageIndex < images->Count();
    // The image sits 5 pixels in, centred in its cell's 10 pixels of padding.
    if (image) images->Draw(c, item->CellRect.Left + 5, item->CellRect.Top + 5, item->ImageIndex, true);
    // Only Button items show a caption, and the selected one keeps the pressed caption colour even
    // when its frame is not pressed.
    if (item->Button && !item->Caption.empty()) DrawCaption(c, item, pressed || i == selected, hot, image);
  }
  Canvas()->Draw(0, 0, &b);
}

void TbsSkinImagesMenuPopupWindow::PaintBackground(TCanvas* Cnvs) {
  if (Skinned()) {
    PaintFrame(Cnvs, true);
    return;
  }
  Cnvs->Brush()->SetStyle(TBrushStyle::bsSolid);
  Cnvs->Brush()->SetColor(clWindow);
  Cnvs->FillRect(TRect{0, 0, Width(), Height()});
  Cnvs->Brush()->SetColor(clBtnShadow);
  Cnvs->FrameRect(TRect{0, 0, Width(), Height()});
}

void TbsSkinImagesMenuPopupWindow::DrawCellFrame(TCanvas* Cnvs, const TRect& R, bool Pressed) {
  TbsDataSkinButtonControl* d = ButtonDescription();
  TBitmap* picture = d != nullptr ? SkinActivePicture(WindowSkinData, d->PictureIndex) : nullptr;
  if (picture == nullptr) {
    Cnvs->Brush()->SetStyle(TBrushStyle::bsSolid);
    // Without a skin button picture the cell gets a plain fill and frame.
    Cnvs->Brush()->SetColor(Pressed ? RGB(133, 146, 181) : RGB(182, 189, 210));
    Cnvs->FillRect(R);
    Cnvs->Brush()->SetColor(RGB(0, 0, 128));
    Cnvs->FrameRect(R);
    return;
  }
  TBitmap b;
  // The skin button image is grown to the cell's size from its pressed or active state.
  BuildGrownSkinImage(*d, picture, ButtonStateRect(*d, Pressed, !Pressed), RectWidth(R), RectHeight(R), &b);
  Cnvs->Draw(R.Left, R.Top, &b);
}

void TbsSkinImagesMenuPopupWindow::SetCaptionFont(TCanvas* Cnvs, bool Pressed, bool Hot) {
  const TbsSkinImagesMenu& menu = *OwnerImagesMenu;
  TFont* f = Cnvs->Font();
  TbsDataSkinButtonControl* button = ButtonDescription();
  TbsDataSkinMenuItem* item = MenuItemObject();
  // When either skin part is missing, the default font is used in the window text colour.
  if (button == nullptr || item == nullptr) {
    f->Assign(menu.DefaultFont());
    f->SetColor(clWindowText);
    return;
  }
  if (menu.UseSkinFont) {
    f->SetName(button->FontName);
    f->SetHeight(button->FontHeight);
    f->SetStyle(button->FontStyle);
  } else {
    f->Assign(menu.DefaultFont());
  }
  if (WindowSkinData->ResourceStrData() != nullptr)
    f->SetCharset(WindowSkinData->ResourceStrData()->CharSet());
  else
    f->SetCharset(menu.DefaultFont()->Charset());
  // Pressed and hot captions use the button's colours; the others use the menu item's font colour.
  f->SetColor(Pressed ? button->DownFontColor : Hot ? button->ActiveFontColor : item->FontColor);
}

void TbsSkinImagesMenuPopupWindow::DrawCaption(TCanvas* Cnvs, TbsImagesMenuItem* Item, bool Pressed, bool Hot,
                                               bool ImageDrawn) {
  TRect r = Item->CellRect;
  // With an image drawn, the caption starts past it.
  if (ImageDrawn) r.Left += OwnerImagesMenu->Images()->Width() + 5;
  SetCaptionFont(Cnvs, Pressed, Hot);
  Cnvs->Brush()->SetStyle(TBrushStyle::bsClear);
  String text = Item->Caption;
  // A caption wider than its cell is left-aligned so its start stays visible; others are centred.
  const uint32_t align = Cnvs->TextWidth(text) > RectWidth(r) ? DT_LEFT : DT_CENTER;
  DrawText(Cnvs->Handle(), text, &r, align | DT_VCENTER | DT_SINGLELINE);
}
