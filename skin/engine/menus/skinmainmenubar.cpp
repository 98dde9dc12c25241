/*
 * Shows the main menu's visible top-level items as bar objects, merged with the active MDI child's
 * menu on an MDI frame form, with four MDI buttons ahead of them in the list while those are
 * shown: FBarObjects holds FButtonCount buttons first and Items(i) reads past them. Each paint
 * lays out and draws into an off-screen bitmap; pointer messages and a polling leave timer go
 * through TestMouse, which keeps the hot and pressed indices and calls the objects' handlers.
 * Those handlers may rebuild or free the bar, so objects removed during a call wait in FRetired,
 * and calls wrapped in Survives return at once when it answers false.
 */
#include "skin/engine/menus/skinmainmenubar.h"

#include <algorithm>
#include <set>

#include "platform/gui/win_menus.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/forms.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/form/skinform.h"

// Keeps the objects alive while one of them runs: a handler it calls may
// rebuild the bar (the application's OnSkinMenuClose calls UpdateItems). So
// an object stands as long as its bar does; a handler that frees the bar
// takes the objects with it, and the call then ends touching nothing.
struct TbsSkinMainMenuBar::TObjectCall {
  explicit TObjectCall(TbsSkinMainMenuBar* ABar) : Bar(ABar) { ++ABar->FObjectCallDepth; }
  ~TObjectCall() {
    TbsSkinMainMenuBar* bar = Bar.Get();
    // Only the outermost call empties FRetired, so nested calls still find the objects they run;
    // with the bar gone the reference yields null and the count is not touched.
    if (bar != nullptr && --bar->FObjectCallDepth == 0) bar->FRetired.clear();
  }
  TObjectCall(const TObjectCall&) = delete;
  TObjectCall& operator=(const TObjectCall&) = delete;
  TComponentRef<TbsSkinMainMenuBar> Bar;
};

// ---- TbsSkinMainMenu ----------------------------------------------------------------------------

void TbsSkinMainMenu::SetSkinData(TbsSkinData* Value) {
  FSkinData = Value;
  // Registers for free notification so Notification clears FSkinData when the skin data is
  // destroyed.
  if (Value != nullptr) Value->FreeNotification(this);
}

void TbsSkinMainMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TMainMenu::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FSkinData) FSkinData = nullptr;
}

// ---- Construction and properties ------------------------------------------------------------------

TbsSkinMainMenuBar::TbsSkinMainMenuBar(TComponent* AOwner)
    : TbsSkinControl(AOwner), FDefItemFont(std::make_unique<TFont>()) {
  FSkinDataName = "mainmenubar";
  FDefItemFont->SetName("Arial");
  FDefItemFont->SetHeight(14);
  FDefItemFont->SetColor(clBtnText);
  // Each timer is owned by the bar, starts disabled and calls the given member on each tick.
  const auto timer = [this](uint32_t Interval, void (TbsSkinMainMenuBar::*Tick)(TObject*)) {
    auto* t = new TTimer(this);
    t->SetEnabled(false);
    t->SetInterval(Interval);
    t->SetOnTimer([this, Tick](TObject* Sender) { (this->*Tick)(Sender); });
    return t;
  };
  // 50 ms for the pointer-leave poll, 25 ms for the morph and animation steps.
  FLeaveTimer = timer(50, &TbsSkinMainMenuBar::LeaveTimerTick);
  FMorphTimer = timer(25, &TbsSkinMainMenuBar::MorphTimerTick);
  FAnimTimer = timer(25, &TbsSkinMainMenuBar::AnimTimerTick);
  // SetBounds replaces this height by the skin rect's height whenever a skin index is found.
  SetBounds(0, 0, 150, FDefaultHeight);
  SetAlign(TAlign::alTop);
}

TbsSkinMainMenuBar::~TbsSkinMainMenuBar() {
  // The timers stop before the objects are freed, so no tick runs over the lists being cleared.
  for (TTimer* t : {FLeaveTimer, FMorphTimer, FAnimTimer}) t->SetEnabled(false);
  FBarObjects.clear();
  FRetired.clear();
}

void TbsSkinMainMenuBar::SetMainMenu(TMainMenu* Value) {
  // The old menu no longer notifies the bar, and the items are rebuilt from the new one at once.
  if (FMainMenu != nullptr) FMainMenu->RemoveFreeNotification(this);
  FMainMenu = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  CreateMenuItems();
  Invalidate();
}

void TbsSkinMainMenuBar::SetSkinForm(TbsSkinForm* Value) {
  FSkinForm = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TbsSkinMainMenuBar::SetScrollMenu(bool Value) {
  FScrollMenu = Value;
  Invalidate();
}

void TbsSkinMainMenuBar::SetUseSkinFont(bool Value) {
  FUseSkinFont = Value;
  Invalidate();
}

void TbsSkinMainMenuBar::SetDefItemFont(TFont* Value) {
  FDefItemFont->Assign(Value);
  if (!FIsSkinned) Invalidate();
}

void TbsSkinMainMenuBar::SetDefaultWidth(int32_t Value) {
  FDefaultWidth = Value;
  if (!FIsSkinned && Value > 0) SetWidth(Value);
}

void TbsSkinMainMenuBar::SetDefaultHeight(int32_t Value) {
  FDefaultHeight = Value;
  if (!FIsSkinned && Value > 0) SetHeight(Value);
}

void TbsSkinMainMenuBar::Notification(TComponent* AComponent, TOperation Operation) {
  TbsSkinControl::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FSkinForm) FSkinForm = nullptr;
  if (AComponent == FMainMenu) {
    FMainMenu = nullptr;
    // Every item was built from that menu's items, so all objects go.
    FreeObjects();
  } else if (AComponent == FChildMenu) {
    FChildMenu = nullptr;
    FreeObjects();
  } else {
    // Any other removal may be one of the menu items each bar item registered for in
    // CreateMenuItems.
    RemoveItemOf(AComponent);
  }
}

// An item whose menu item goes would point at freed memory: it goes too.
void TbsSkinMainMenuBar::RemoveItemOf(TComponent* AComponent) {
  // A retired item may still be running: it finds its menu item gone.
  for (auto& o : FRetired)
    if (auto* item = dynamic_cast<TbsSkinMainMenuBarItem*>(o.get()); item != nullptr && item->SourceItem == AComponent)
      item->SourceItem = nullptr;
  // Starts past the MDI buttons, which have no menu item.
  for (size_t i = size_t(FButtonCount); i < FBarObjects.size(); ++i) {
    auto* item = static_cast<TbsSkinMainMenuBarItem*>(FBarObjects[i].get());
    if (item->SourceItem != AComponent) continue;
    item->SourceItem = nullptr;
    // While a call runs the object moves to FRetired instead of being destroyed under it; erase
    // then drops the slot either way.
    if (FObjectCallDepth > 0) FRetired.push_back(std::move(FBarObjects[i]));
    FBarObjects.erase(FBarObjects.begin() + std::ptrdiff_t(i));
    // Objects after the removed slot now sit one index earlier, so the hot and pressed indices are
    // reset.
    FHotIndex = FPrevHotIndex = FPressedIndex = -1;
    Invalidate();
    return;
  }
}

// ---- Skin ---------------------------------------------------------------------------------------

void TbsSkinMainMenuBar::GetSkinData() {
  TbsSkinControl::GetSkinData();
  if (FSkinIndex == -1) return;
  auto* d = dynamic_cast<TbsDataSkinMainMenuBar*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  if (d == nullptr) {
    // A description of another kind leaves the bar unskinned.
    FSkinIndex = -1;
    return;
  }
  FBarSkinRect = d->SkinRect;
  FBarItemsRect = d->ItemsRect;
  FItemObjectName = d->MenuBarItem;
  FCloseButtonName = d->CloseButton;
  FMinButtonName = d->MinButton;
  FMaxButtonName = d->MaxButton;
  FSysMenuButtonName = d->SysMenuButton;
  FChevronColor = d->TrackMarkColor;
  FChevronHotColor = d->TrackMarkActiveColor;
  FBarPicture = SkinActivePicture(FSkinData, d->PictureIndex);
  FBarStretch = d->StretchEffect;
  FItemTransparent = d->ItemTransparent;
}

void TbsSkinMainMenuBar::ChangeSkinData() {
  GetSkinData();
  // FIsSkinned is set before the rebuild because CreateMenuItems reads it to choose the item data
  // and the kind of MDI buttons.
  FIsSkinned = FSkinIndex != -1;
  CreateMenuItems();
  if (FIsSkinned) {
    // Skinned, the height is the skin rect's; otherwise the default sizes apply where they are
    // above zero.
    SetHeight(RectHeight(FBarSkinRect));
  } else {
    if (FDefaultWidth > 0) SetWidth(FDefaultWidth);
    if (FDefaultHeight > 0) SetHeight(FDefaultHeight);
  }
  Invalidate();
}

void TbsSkinMainMenuBar::BeforeChangeSkinData() {
  FIsSkinned = false;
  TbsSkinControl::BeforeChangeSkinData();
  // The objects are freed before the skin changes, since they were built with the old skin's
  // descriptions.
  FreeObjects();
}

void TbsSkinMainMenuBar::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  GetSkinData();
  // A skinned bar keeps the skin's height whatever height is asked.
  if (FSkinIndex != -1) AHeight = RectHeight(FBarSkinRect);
  // Invalidates only when the base call leaves the bar alive.
  if (Survives([&] { TbsSkinControl::SetBounds(ALeft, ATop, AWidth, AHeight); })) Invalidate();
}

// ---- Items --------------------------------------------------------------------------------------

TbsDataSkinObject* TbsSkinMainMenuBar::FindSkinObject(const String& Name) const {
  // Null when there is no skin, an empty one or no object of that name.
  if (FSkinData == nullptr || FSkinData->Empty) return nullptr;
  const int32_t index = FSkinData->GetIndex(Name);
  return index < 0 ? nullptr : FSkinData->SkinObjects[size_t(index)].get();
}

void TbsSkinMainMenuBar::FreeObjects() {
  FHotIndex = FPrevHotIndex = FPressedIndex = -1;
  FButtonCount = 0;
  // During a call the objects move to FRetired so the one running is not destroyed; the clear then
  // empties the live list.
  if (FObjectCallDepth > 0)
    for (auto& o : FBarObjects) FRetired.push_back(std::move(o));
  FBarObjects.clear();
}

TMainMenu* TbsSkinMainMenuBar::GetChildMainMenu() const {
  // Only an MDI frame form merges; the first main menu among the active child's components is
  // used.
  if (FSkinForm == nullptr || FSkinForm->OwnerForm()->FormStyle() != TFormStyle::fsMDIForm) return nullptr;
  TCustomForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  TCustomForm* child = main != nullptr ? main->ActiveMDIChild() : nullptr;
  if (child == nullptr) return nullptr;
  for (int32_t i = 0; i < child->ComponentCount(); ++i)
    if (auto* menu = dynamic_cast<TMainMenu*>(child->Components(i))) return menu;
  return nullptr;
}

namespace {

// The main menu's top-level items whose group no child item has, then the
// child's, ordered by group; a stable sort keeps menu order within a group.
std::vector<TMenuItem*> MergedTopItems(TMenuItem* Main, TMenuItem* Child) {
  std::set<uint8_t> childGroups;
  for (int32_t i = 0; i < Child->Count(); ++i) childGroups.insert(Child->Items(i)->GroupIndex());
  std::vector<TMenuItem*> list;
  for (int32_t i = 0; i < Main->Count(); ++i)
    if (!childGroups.contains(Main->Items(i)->GroupIndex())) list.push_back(Main->Items(i));
  for (int32_t i = 0; i < Child->Count(); ++i) list.push_back(Child->Items(i));
  // Main groups 0, 1, 5 and child groups 1, 3 keep main 0 and 5 and add child 1 and 3, sorted to
  // 0, 1, 3, 5.
  std::stable_sort(list.begin(), list.end(),
                   [](TMenuItem* A, TMenuItem* B) { return A->GroupIndex() < B->GroupIndex(); });
  return list;
}

}  // namespace

void TbsSkinMainMenuBar::CreateMenuItems() {
  FreeObjects();
  if (FMainMenu == nullptr) return;
  TMainMenu* child = GetChildMainMenu();
  // Free notification follows the current child menu only, so its removal is reported and clears
  // FChildMenu.
  if (child != FChildMenu) {
    if (FChildMenu != nullptr) FChildMenu->RemoveFreeNotification(this);
    FChildMenu = child;
    if (child != nullptr) child->FreeNotification(this);
  }
  auto* data = dynamic_cast<TbsDataSkinMainMenuItem*>(FindSkinObject(FItemObjectName));
  // Unskinned, items get no skin object even when one is found.
  if (!FIsSkinned) data = nullptr;
  FHasMergedMenu = child != nullptr;
  // A merged menu turns scrolling off; it stays off after the child goes until set again.
  if (FHasMergedMenu) FScrollMenu = false;
  std::vector<TMenuItem*> source;
  if (child != nullptr) {
    source = MergedTopItems(FMainMenu->Items(), child->Items());
  } else {
    for (int32_t i = 0; i < FMainMenu->Items()->Count(); ++i) source.push_back(FMainMenu->Items()->Items(i));
  }
  for (TMenuItem* m : source) {
    // Hidden menu items get no bar object.
    if (!m->Visible()) continue;
    auto item = std::make_unique<TbsSkinMainMenuBarItem>(this, data);
    item->ObjectName = m->Name();
    item->IsEnabled = m->Enabled();
    item->SourceItem = m;
    // So that Notification learns of the item's removal and calls RemoveItemOf.
    m->FreeNotification(this);
    FBarObjects.push_back(std::move(item));
  }
  // FreeObjects dropped the buttons too, so they are built again in front of the items.
  if (FMDIButtonsShown) {
    CreateMDIButtons();
    ApplyBorderIcons(MaximizedChildSkinForm());
  }
}

// In keyboard menu mode the highlighted (or pressed) item keeps its look
// through the rebuild: the application rebuilds when a drop-down closes,
// and the mode goes on taking the keys, so the bar must go on showing it.
void TbsSkinMainMenuBar::UpdateItems() {
  // The lit item's menu item and down state are read before the rebuild frees the objects.
  const bool menuMode = FSkinForm != nullptr && FSkinForm->MainMenuMode();
  TbsSkinMainMenuBarItem* lit = menuMode ? HotItem() : nullptr;
  TMenuItem* litSource = lit != nullptr ? lit->SourceItem : nullptr;
  const bool litDown = lit != nullptr && lit->IsDown;
  CreateMenuItems();
  Invalidate();
  FHotIndex = FPrevHotIndex = -1;
  // The leave timer then looks for the pointer again on its next tick.
  FLeaveTimer->SetEnabled(true);
  if (menuMode) KeepMenuModeItem(litSource, litDown);
}

// The item of Source takes the state its old object had; when it is gone
// the first selectable item is highlighted, as entering menu mode does.
void TbsSkinMainMenuBar::KeepMenuModeItem(TMenuItem* Source, bool Down) {
  TbsSkinMainMenuBarItem* item = Source != nullptr ? FindItem(Source) : nullptr;
  // Only an enabled item of the same menu item keeps the down state.
  const bool same = item != nullptr && item->IsEnabled;
  if (!same) item = nullptr;
  // Otherwise the first selectable item takes the highlight.
  for (int32_t i = 0; i < ItemCount() && item == nullptr; ++i)
    if (Selectable(i)) item = Items(i);
  if (item == nullptr) return;
  item->IsHot = item->MouseIn = true;
  item->IsDown = Down && same;
  // At the end of its transition or animation: drawn hot at once.
  item->MorphPos = 1;
  if (item->CanAnimate()) item->FrameIndex = item->AnimFrames + 1;
}

int32_t TbsSkinMainMenuBar::IndexOfObject(const TbsMenuBarObject* Object) const {
  for (size_t i = 0; i < FBarObjects.size(); ++i)
    if (FBarObjects[i].get() == Object) return int32_t(i);
  return -1;
}

TbsSkinMainMenuBarItem* TbsSkinMainMenuBar::Items(int32_t Index) const {
  // Index 0 is the first item after the FButtonCount buttons.
  return static_cast<TbsSkinMainMenuBarItem*>(Objects(Index + FButtonCount));
}

TbsSkinMainMenuBarItem* TbsSkinMainMenuBar::FindItem(TMenuItem* MenuItem) const {
  for (int32_t i = 0; i < ItemCount(); ++i)
    if (Items(i)->SourceItem == MenuItem) return Items(i);
  return nullptr;
}

TbsSkinMainMenuBarItem* TbsSkinMainMenuBar::HotItem() const {
  for (int32_t i = 0; i < ItemCount(); ++i)
    if (Items(i)->IsHot || Items(i)->IsDown) return Items(i);
  return nullptr;
}

TbsSkinMainMenuBarItem* TbsSkinMainMenuBar::DownItem() const {
  for (int32_t i = 0; i < ItemCount(); ++i)
    if (Items(i)->IsDown) return Items(i);
  return nullptr;
}

int32_t TbsSkinMainMenuBar::ShownItemCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < ItemCount(); ++i)
    if (Items(i)->ShownInBar) ++n;
  return n;
}

// ---- MDI buttons --------------------------------------------------------------------------------

TbsSkinForm* TbsSkinMainMenuBar::MaximizedChildSkinForm() const {
  TCustomForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  if (main == nullptr) return nullptr;
  for (int32_t i = 0; i < main->MDIChildCount(); ++i) {
    TbsSkinForm* child = FindFormSkinForm(main->MDIChildren(i));
    // The first MDI child whose skin form reports WindowState 2.
    if (child != nullptr && child->WindowState() == 2) return child;
  }
  return nullptr;
}

void TbsSkinMainMenuBar::CreateMDIButtons() {
  const auto insert = [this](TbsDataSkinButton* Data, uint8_t Command) {
    // Each insert goes to the front, so the buttons end in the reverse of the order they are made.
    FBarObjects.insert(FBarObjects.begin(), std::make_unique<TbsSkinMainMenuBarButton>(this, Data, Command));
  };
  if (!FIsSkinned) {
    // Made as 2, 1, 0, 3 they stand as 3, 0, 1, 2: command 3 at the left, then 0, 1, 2 from the
    // right edge inward.
    for (uint8_t command : {2, 1, 0, 3}) insert(nullptr, command);
  } else {
    // Made as 1, 2, 0, 3 they stand as 3, 0, 2, 1: command 3 at the left, then 0, 2, 1 from the
    // right edge inward.
    const std::pair<const String*, uint8_t> named[] = {
        {&FMaxButtonName, 1}, {&FMinButtonName, 2}, {&FCloseButtonName, 0}, {&FSysMenuButtonName, 3}};
    // A skin without one of the objects gets a plain button in its place.
    for (const auto& [name, command] : named) insert(dynamic_cast<TbsDataSkinButton*>(FindSkinObject(*name)), command);
  }
  FButtonCount = 4;
}

void TbsSkinMainMenuBar::ApplyBorderIcons(TbsSkinForm* Child) {
  if (Child == nullptr) return;
  const TbsBorderIcons icons = Child->BorderIcons();
  for (int32_t i = 0; i < FButtonCount; ++i) {
    auto* b = static_cast<TbsSkinMainMenuBarButton*>(Objects(i));
    // Every button is enabled first; command 2 then needs biMinimize and command 3 biSystemMenu.
    b->IsEnabled = true;
    if (b->ButtonCommand == 2 && !icons.Contains(TbsBorderIcon::biMinimize)) b->IsEnabled = false;
    if (b->ButtonCommand == 3 && !icons.Contains(TbsBorderIcon::biSystemMenu)) b->IsEnabled = false;
  }
}

void TbsSkinMainMenuBar::ShowMDIButtons() {
  if (FMDIButtonsShown) return;
  FMDIButtonsShown = true;
  FHotIndex = FPrevHotIndex = FPressedIndex = -1;
  CreateMDIButtons();
  ApplyBorderIcons(MaximizedChildSkinForm());
  Invalidate();
}

void TbsSkinMainMenuBar::HideMDIButtons() {
  TbsSkinForm* child = MaximizedChildSkinForm();
  // While a child still has WindowState 2 the buttons stay and only their enabling is refreshed.
  if (child != nullptr) {
    ApplyBorderIcons(child);
    Invalidate();
    return;
  }
  if (!FMDIButtonsShown) return;
  FMDIButtonsShown = false;
  FHotIndex = FPrevHotIndex = FPressedIndex = -1;
  for (int32_t i = 0; i < FButtonCount; ++i)
    if (FObjectCallDepth > 0) FRetired.push_back(std::move(FBarObjects[size_t(i)]));
  FBarObjects.erase(FBarObjects.begin(), FBarObjects.begin() + FButtonCount);
  FButtonCount = 0;
  Invalidate();
}

// ---- Layout and painting ------------------------------------------------------------------------

void TbsSkinMainMenuBar::CalcItemsArea() {
  if (FIsSkinned && FSkinIndex != -1)
    FItemsArea = TRect{FBarItemsRect.Left, FBarItemsRect.Top, Width() - (RectWidth(FBarSkinRect) - FBarItemsRect.Right),
                       FBarItemsRect.Bottom};
  else
    FItemsArea = TRect{2, 2, Width() - 2, Height() - 2};
}

void TbsSkinMainMenuBar::ArrangeButtons() {
  // Runs only with the four MDI buttons present.
  if (FButtonCount != 4) return;
  const int32_t areaH = RectHeight(FItemsArea);
  const auto place = [&](TbsMenuBarObject* B, int32_t Left) {
    auto* button = static_cast<TbsSkinMainMenuBarButton*>(B);
    // Skinned buttons take their NormalRect size; plain ones are squares as tall as the items
    // area, centred vertically.
    const int32_t w = button->Skinned ? RectWidth(button->NormalRect) : areaH;
    const int32_t h = button->Skinned ? RectHeight(button->NormalRect) : areaH;
    const int32_t top = FItemsArea.Top + (areaH - h) / 2;
    B->BarRect = TRect{Left, top, Left + w, top + h};
    return w;
  };
  // Object 0 sits at the left and the area starts 2 pixels past it; objects 1 to 3 stand right to
  // left, each taking its width plus 2. With a plain area {2, 2, 498, 18}: object 0 at 2..18, area
  // left 20; objects 1, 2, 3 at 482..498, 464..480, 446..462, area right 444.
  FItemsArea.Left += place(Objects(0), FItemsArea.Left) + 2;
  for (int32_t i = 1; i < 4; ++i) {
    TbsMenuBarObject* b = Objects(i);
    // Placed at 0 only to get its size and top; the left is set on the next line.
    const int32_t w = place(b, 0);
    b->BarRect = TRect{FItemsArea.Right - w, b->BarRect.Top, FItemsArea.Right, b->BarRect.Bottom};
    FItemsArea.Right -= w + 2;
  }
}

TRect TbsSkinMainMenuBar::ChevronRect() const {
  // The last 5 pixels of the items area, after ArrangeButtons has narrowed it.
  return TRect{FItemsArea.Right - 5, FItemsArea.Top, FItemsArea.Right, FItemsArea.Bottom};
}

void TbsSkinMainMenuBar::PaintBackground(TBitmap* B) {
  TCanvas* C = B->Canvas();
  const int32_t w = Width(), h = Height();
  if (FSkinIndex == -1) {
    C->Brush()->SetStyle(TBrushStyle::bsSolid);
    C->Brush()->SetColor(clBtnFace);
    C->FillRect(TRect{0, 0, w, h});
  } else if (FSkinData->FormInfo.MainMenuBarTransparent) {
    PaintParentImage(this, C);
  } else if (FBarPicture != nullptr) {
    // The picture is stretched horizontally, keeping the skin's left and right margins.
    BuildHSkinImage(FBarItemsRect.Left, RectWidth(FBarSkinRect) - FBarItemsRect.Right, B, FBarPicture, FBarSkinRect, w,
                    h, FBarStretch);
  }
}

void TbsSkinMainMenuBar::DrawChevron(TCanvas* C) {
  // Skin colours when skinned; otherwise button text when hot and the shadow colour at rest.
  TColor color;
  if (FSkinIndex != -1)
    color = FChevronHot ? FChevronHotColor : FChevronColor;
  else
    color = FChevronHot ? clBtnText : clBtnShadow;
  DrawArrow(C, ChevronRect(), color, 2);
}

void TbsSkinMainMenuBar::PaintBar(HDC DC) {
  const int32_t w = Width(), h = Height();
  if (DC == nullptr || w <= 0 || h <= 0) return;
  // Keeps the objects alive while they draw.
  TObjectCall call(this);
  GetSkinData();
  TBitmap b;
  b.SetSize(w, h);
  PaintBackground(&b);
  b.SetSize(w, h);
  // The layout is recomputed for each paint, so it follows the current width and the buttons
  // present now.
  CalcItemsArea();
  ArrangeButtons();
  // Cleared before the objects draw; the chevron is drawn only if it is set again by then.
  FHasHiddenItems = false;
  for (const auto& o : FBarObjects)
    if (o->IsVisible) o->Draw(b.Canvas());
  if (FHasHiddenItems && FScrollMenu) DrawChevron(b.Canvas());
  // The finished image reaches the target in one copy.
  BitBlt(DC, 0, 0, w, h, b.Canvas()->Handle(), 0, 0, SRCCOPY);
}

// Paints the whole bar now, through its off-screen image.
void TbsSkinMainMenuBar::RepaintNow() {
  // Skipped before the window exists or while hidden.
  if (!HandleAllocated() || !Visible()) return;
  HDC dc = GetDC(Handle());
  PaintBar(dc);
  ReleaseDC(Handle(), dc);
}

void TbsSkinMainMenuBar::RedrawObject(TbsMenuBarObject* Object) {
  if (!HandleAllocated() || !Visible() || Object == nullptr) return;
  // A transparent item copies the background from what it is drawn on: only
  // the off-screen image of the whole bar has it fresh.
  if (FSkinIndex != -1 && FItemTransparent && dynamic_cast<TbsSkinMainMenuBarItem*>(Object) != nullptr)
    return RepaintNow();
  if (!Object->IsVisible) return;
  HDC dc = GetDC(Handle());
  TCanvas c;
  c.SetHandle(dc);
  Object->Draw(&c);
  // The canvas lets go of the window DC before the DC is released.
  c.SetHandle(nullptr);
  ReleaseDC(Handle(), dc);
}

// ---- Messages and mouse -------------------------------------------------------------------------

void TbsSkinMainMenuBar::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND: WMEraseBkgnd(Message); break;
    // After the base handles the size, the items area and buttons follow the new width.
    case WM_SIZE: TbsSkinControl::Dispatch(Message), CalcItemsArea(), ArrangeButtons(); break;
    // A transparent bar shows the parent beneath it, which changes when the bar moves.
    case WM_MOVE: TbsSkinControl::Dispatch(Message), RepaintIfParentShows(); break;
    case WM_SKIN_PARENTCHANGED: RepaintIfParentShows(); break;
    case WM_SKIN_MENUCLOSED: WMSkinMenuClosed(Message); break;
    case CM_MOUSEENTER: CMMouseEnterBar(Message); break;
    case CM_MOUSELEAVE: CMMouseLeaveBar(Message); break;
    default: TbsSkinControl::Dispatch(Message); break;
  }
}

void TbsSkinMainMenuBar::WMEraseBkgnd(TMessage& Message) {
  PaintBar(reinterpret_cast<HDC>(Message.WParam));
  // The whole bar is painted during erase, and the nonzero result marks the background as done.
  Message.Result = 1;
}

void TbsSkinMainMenuBar::RepaintIfParentShows() {
  GetSkinData();
  if (FSkinIndex != -1 && FSkinData->FormInfo.MainMenuBarTransparent) Invalidate();
}

void TbsSkinMainMenuBar::WMSkinMenuClosed(TMessage&) {
  TObjectCall call(this);
  for (int32_t i = 0; i < FButtonCount; ++i) {
    auto* b = static_cast<TbsSkinMainMenuBarButton*>(Objects(i));
    // Only a pressed system-menu button is released when the menu closes.
    if (!b->IsSysMenuButton() || !b->IsDown) continue;
    b->IsDown = false;
    // It stays hot only if the pointer's object is still that button.
    b->IsHot = i == FHotIndex;
    b->StartEffect();
  }
}

void TbsSkinMainMenuBar::CMMouseEnterBar(TMessage& Message) {
  TbsSkinControl::Dispatch(Message);
  // While the pointer is over the bar, the timer polls its position.
  FLeaveTimer->SetEnabled(true);
}

void TbsSkinMainMenuBar::CMMouseLeaveBar(TMessage& Message) {
  TbsSkinControl::Dispatch(Message);
  FLeaveTimer->SetEnabled(false);
  // (-1, -1) lies outside every object, so the hot object loses its highlight.
  TestMouse(-1, -1);
}

bool TbsSkinMainMenuBar::TestMouse(int32_t X, int32_t Y) {
  // False only when a handler ended the bar; an empty bar has nothing to test.
  if (FBarObjects.empty()) return true;
  TObjectCall call(this);
  FPrevHotIndex = FHotIndex;
  FHotIndex = -1;
  // The first enabled object under the point becomes hot.
  for (int32_t i = 0; i < ObjectCount(); ++i)
    if (Objects(i)->IsEnabled && PointInRect(Objects(i)->BarRect, TPoint{X, Y})) {
      FHotIndex = i;
      break;
    }
  // A pressed object keeps the mouse to itself until the release.
  if (FPressedIndex != -1 && FHotIndex != FPressedIndex) FHotIndex = -1;
  // A rebuild since the last test may have shortened the list.
  if (FPrevHotIndex >= ObjectCount()) FPrevHotIndex = -1;
  if (FHotIndex != FPrevHotIndex) {
    TbsMenuBarObject* prev = FPrevHotIndex != -1 ? Objects(FPrevHotIndex) : nullptr;
    TbsMenuBarObject* hot = FHotIndex != -1 ? Objects(FHotIndex) : nullptr;
    // In keyboard menu mode the highlight stays where the pointer left it
    // for no other item: the mode still takes the keys.
    const bool prevIsItem = FPrevHotIndex >= FButtonCount;
    const bool keep = hot == nullptr && prevIsItem && FSkinForm != nullptr && FSkinForm->MainMenuMode();
    // Leave and enter run only for enabled objects, and hot is checked to be still in the list,
    // since the leave handler may have removed it.
    if (prev != nullptr && prev->IsEnabled && !keep && !Survives([prev] { prev->MouseLeave(); })) return false;
    if (hot != nullptr && hot->IsEnabled && IndexOfObject(hot) != -1 && !Survives([hot] { hot->MouseEnter(); }))
      return false;
  }
  // The chevron is tested only while it is drawn.
  if (FHasHiddenItems && FScrollMenu) TestChevron(X, Y);
  return true;
}

void TbsSkinMainMenuBar::TestChevron(int32_t X, int32_t Y) {
  const bool in = PointInRect(ChevronRect(), TPoint{X, Y});
  if (in == FChevronHot) return;
  FChevronHot = in;
  // Repainted only when the chevron's hot state changes.
  RepaintNow();
}

void TbsSkinMainMenuBar::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { TbsSkinControl::MouseMove(Shift, X, Y); })) return;
  // The leave timer follows the pointer from the first move over the bar.
  if (!FLeaveTimer->Enabled()) FLeaveTimer->SetEnabled(true);
  // In keyboard menu mode a pointer that has not moved leaves the highlight to the keys.
  if (PointerMayLight(ClientToScreen(TPoint{X, Y}))) TestMouse(X, Y);
}

// The keys own the highlight in keyboard menu mode. A rebuild of the items
// forgets which one the pointer is over, and a pointer resting there would
// be found again and take the highlight from the keys; it takes it back
// only by moving.
bool TbsSkinMainMenuBar::PointerMayLight(const TPoint& Screen) {
  const bool moved = Screen != FLastPointer;
  // Recorded on each call, so the next call compares with this position.
  FLastPointer = Screen;
  return moved || FSkinForm == nullptr || !FSkinForm->MainMenuMode();
}

void TbsSkinMainMenuBar::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { TbsSkinControl::MouseDown(Button, Shift, X, Y); })) return;
  TObjectCall call(this);
  if (!TestMouse(X, Y)) return;
  if (FHotIndex != -1) {
    // The pressed object keeps the mouse until MouseUp clears FPressedIndex.
    FPressedIndex = FHotIndex;
    TbsMenuBarObject* o = Objects(FHotIndex);
    if (!Survives([&] { o->MouseDown(X, Y, Button); })) return;
    // The double click goes only to an object still in the list after its press handler.
    if (Shift.Contains(ssDouble) && IndexOfObject(o) != -1) o->DblClick();
  } else if (FHasHiddenItems && FScrollMenu && PointInRect(ChevronRect(), TPoint{X, Y})) {
    OpenOverflowMenu();
  }
}

void TbsSkinMainMenuBar::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { TbsSkinControl::MouseUp(Button, Shift, X, Y); })) return;
  TObjectCall call(this);
  // The bounds check covers a list shortened since the press.
  if (FPressedIndex >= 0 && FPressedIndex < ObjectCount() &&
      !Survives([&] { Objects(FPressedIndex)->MouseUp(X, Y, Button); }))
    return;
  // Not reached when the handler ended the bar.
  FPressedIndex = -1;
}

void TbsSkinMainMenuBar::OpenOverflowMenu() {
  if (FSkinForm == nullptr || FMainMenu == nullptr) return;
  const TRect c = ChevronRect();
  const TPoint p = ClientToScreen(TPoint{c.Left, c.Top});
  // The chevron's rectangle in screen coordinates anchors the drop-down.
  const TRect anchor{p.X, p.Y, p.X + RectWidth(c), p.Y + RectHeight(c)};
  const int32_t n = ShownItemCount();
  bool opened = false;
  // Opens only when the bar survives asking and SkinMenuOpened answers true.
  if (!Survives([&] { opened = FSkinForm->SkinMenuOpened(); }) || !opened) return;
  TMainMenu* child = GetChildMainMenu();
  // With a child menu its items and the main menu's go to the merged popup; the count of items
  // shown in the bar goes to either popup.
  if (child != nullptr)
    FSkinForm->SkinMenu()->PopupMerged(nullptr, FSkinData, false, child->Items(), FMainMenu->Items(), anchor, n);
  else
    FSkinForm->SkinMenu()->Popup(nullptr, FSkinData, false, FMainMenu->Items(), anchor, n);
}

// ---- Timers -------------------------------------------------------------------------------------

void TbsSkinMainMenuBar::LeaveTimerTick(TObject*) {
  TPoint p{};
  GetCursorPos(&p);
  // Called before the conversion, with screen coordinates as MouseMove passes them.
  const bool mayLight = PointerMayLight(p);
  p = ScreenToClient(p);
  // Outside the client area the poll stops and the highlight clears; inside, it retests only when
  // the pointer may light an item.
  if (p.X < 0 || p.Y < 0 || p.X >= Width() || p.Y >= Height()) {
    FLeaveTimer->SetEnabled(false);
    TestMouse(-1, -1);
  } else if (mayLight) {
    TestMouse(p.X, p.Y);
  }
}

void TbsSkinMainMenuBar::MorphTimerTick(TObject*) {
  TObjectCall call(this);
  bool any = false;
  for (size_t i = 0; i < FBarObjects.size(); ++i) {
    TbsMenuBarObject* o = FBarObjects[i].get();
    // Steps each object with a transition still pending; the timer stops on the first tick with
    // none.
    if (o->CanMorph() && o->MorphPending()) {
      o->MorphStep();
      any = true;
    }
  }
  if (!any) FMorphTimer->SetEnabled(false);
}

void TbsSkinMainMenuBar::AnimTimerTick(TObject*) {
  TObjectCall call(this);
  bool any = false;
  // Only items step here; the timer stops on the first tick in which none advanced.
  for (int32_t i = 0; i < ItemCount(); ++i)
    if (Items(i)->AnimStep()) any = true;
  if (!any) FAnimTimer->SetEnabled(false);
}

// ---- Keyboard menu mode -------------------------------------------------------------------------

bool TbsSkinMainMenuBar::Selectable(int32_t Index) const {
  const TbsSkinMainMenuBarItem* item = Items(Index);
  return item->IsEnabled && item->ShownInBar;
}

bool TbsSkinMainMenuBar::ProcessAccel(uint32_t Key) {
  // Accelerators need a form, some objects and a visible owner form.
  if (FSkinForm == nullptr || FBarObjects.empty() || !FSkinForm->OwnerForm()->Visible()) return false;
  TObjectCall call(this);
  for (int32_t i = 0; i < ItemCount(); ++i) {
    TbsSkinMainMenuBarItem* item = Items(i);
    // The first selectable item whose menu caption has Key as its accelerator takes it.
    if (!Selectable(i) || item->SourceItem == nullptr || !IsMenuAccelKey(Key, item->SourceItem->Caption())) continue;
    // A handler that freed the bar, or its form's component, took the key
    // all the same.
    if (!Survives([item] { item->MouseEnter(); }) || FSkinForm == nullptr) return true;
    // The press follows unless a skin menu is already open and the item has children.
    if (!FSkinForm->SkinMenuOpen() || !item->HasChildren()) item->MouseDown(0, 0, TMouseButton::mbLeft);
    return true;
  }
  return false;
}

void TbsSkinMainMenuBar::SelectItem(int32_t Step) {
  const int32_t n = ItemCount();
  if (n == 0) return;
  TObjectCall call(this);
  int32_t current = -1;
  for (int32_t i = 0; i < n && current == -1; ++i)
    if (Selectable(i) && (Items(i)->IsHot || Items(i)->IsDown)) current = i;
  int32_t start = current;
  if (current != -1) {
    if (!Survives([&] { Items(current)->MouseLeave(); })) return;
  } else {
    // With nothing lit the search starts just outside the end it moves from: forward at n − 1 so
    // item 0 is tried first, backward at 0 so n − 1 is.
    start = Step > 0 ? n - 1 : 0;
  }
  if (ItemCount() != n) return;  // a handler rebuilt the bar
  for (int32_t k = 1; k <= n; ++k) {
    // Wraps both ways: with n = 5, start 4 and Step 1, k = 1 gives 0; with start 0 and Step −1 it
    // gives (−1 % 5 + 5) % 5 = 4. At k = n the start itself is tried last.
    const int32_t j = ((start + Step * k) % n + n) % n;
    if (!Selectable(j)) continue;
    Items(j)->MouseEnter();
    return;
  }
}

void TbsSkinMainMenuBar::SelectNextItem() { SelectItem(1); }

void TbsSkinMainMenuBar::SelectPrevItem() { SelectItem(-1); }

bool TbsSkinMainMenuBar::ExecuteHotItem() {
  if (FSkinForm == nullptr) return false;
  TObjectCall call(this);
  for (int32_t i = 0; i < ItemCount(); ++i) {
    TbsSkinMainMenuBarItem* item = Items(i);
    // A down item without children, or a hot one while no skin menu is open, is executed.
    if (!((item->IsDown && !item->HasChildren()) || (item->IsHot && !FSkinForm->SkinMenuOpen()))) continue;
    // Hot is cleared before the press.
    item->IsHot = false;
    item->MouseDown(0, 0, TMouseButton::mbLeft);
    return true;
  }
  return false;
}

void TbsSkinMainMenuBar::EnterMenuMode() {
  if (FSkinForm == nullptr) return;
  TObjectCall call(this);
  TbsSkinMainMenuBarItem* item = nullptr;
  // A hot item keeps the highlight; otherwise the first selectable one takes it.
  for (int32_t i = 0; i < ItemCount() && item == nullptr; ++i)
    if (Items(i)->IsHot) item = Items(i);
  for (int32_t i = 0; i < ItemCount() && item == nullptr; ++i)
    if (Selectable(i)) item = Items(i);
  // The item's handler may free the bar, or the form's component.
  if (item != nullptr && !Survives([item] { item->MouseEnter(); })) return;
  // The handler may have cleared FSkinForm through Notification.
  if (FSkinForm == nullptr) return;
  FSkinForm->StartMainMenuMode();
  // The mode starts before OnMainMenuEnter fires.
  FSkinForm->FireEvent(FSkinForm->OnMainMenuEnter, this);
}

void TbsSkinMainMenuBar::ReleaseDownItem() {
  TObjectCall call(this);
  if (TbsSkinMainMenuBarItem* item = DownItem()) {
    // The down item goes back to hot and is redrawn at once.
    item->IsDown = false;
    item->IsHot = true;
    RedrawObject(item);
  }
}

void TbsSkinMainMenuBar::ResetItems() {
  TObjectCall call(this);
  if (TbsSkinMainMenuBarItem* item = HotItem()) {
    item->IsHot = false;
    item->IsDown = false;
    item->MouseIn = false;
    // An animated item without an inactive animation jumps to frame 0; others run their effect
    // back to normal.
    if (item->CanAnimate() && !item->InactiveAnim) {
      item->FrameIndex = 0;
      RedrawObject(item);
    } else {
      item->StartEffect();
    }
  }
  // No object is hot afterwards, so the next test starts with nothing lit.
  FHotIndex = FPrevHotIndex = -1;
}
