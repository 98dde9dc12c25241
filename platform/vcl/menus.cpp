/*
 * Builds menus from trees of items on top of the window system's menu handles, and turns short-cut
 * codes into text and back. A process-wide registry records the items that are alive and the
 * command id of each, so the item pointers and ids that come back in window messages are only used
 * while their item still exists. Each item setter stores its value and calls MenuChanged, which
 * rebuilds the parent's native menu and tells the owning menu, which fires OnChange and notifies
 * its window. Native handles are created lazily by Handle() and refilled by RebuildHandle from the
 * item tree, or for a main menu from its own items merged with another main menu's. A hidden
 * notification window receives the menu commands, the popup openings, the selections and the
 * owner-draw requests, and routes each to the matching item or menu.
 */
#include "platform/vcl/menus.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/gui/dcscope.h"
#include "platform/gui/gdi.h"
#include "platform/gui/win_menus.h"
#include "platform/gui/headless.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/hints.h"
#include "platform/vcl/menus_internal.h"

// ================================================================================
// Short-cuts and accelerators
// ================================================================================

namespace {

// One named key: its virtual-key code and the text used in captions and short-cut strings.
struct TKeyName {
  uint16_t Key;
  const char* Name;
};

// Keys with written names; letters, digits and F1 to F12 are not listed because KeyName derives
// their names.
constexpr std::array<TKeyName, 15> kKeyNames = {{{VK_BACK, "BkSp"},
                                                 {VK_TAB, "Tab"},
                                                 {VK_ESCAPE, "Esc"},
                                                 {VK_RETURN, "Enter"},
                                                 {VK_SPACE, "Space"},
                                                 {VK_PRIOR, "PgUp"},
                                                 {VK_NEXT, "PgDn"},
                                                 {VK_END, "End"},
                                                 {VK_HOME, "Home"},
                                                 {VK_LEFT, "Left"},
                                                 {VK_UP, "Up"},
                                                 {VK_RIGHT, "Right"},
                                                 {VK_DOWN, "Down"},
                                                 {VK_INSERT, "Ins"},
                                                 {VK_DELETE, "Del"}}};

// Looks in the table first, then returns letters and digits as themselves and function keys as "F"
// plus their number (VK_F1 + 4 gives "F5"); any other key gets an empty name, which callers take
// to mean it has no text.
String KeyName(uint16_t key) {
  for (const TKeyName& k : kKeyNames)
    if (k.Key == key) return k.Name;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return String(1, char(key));
  if (key >= VK_F1 && key <= VK_F12) return "F" + IntToStr(int32_t(key - VK_F1 + 1));
  return String();
}

}  // namespace

// Keys above 0xFF give 0, meaning no short-cut; otherwise the key stays in the low bits and one
// flag is OR'd in for each modifier held.
TShortCut ShortCut(uint16_t Key, TShiftState Shift) {
  if ((Key & 0xFF00) != 0) return 0;
  TShortCut r = Key;
  if (Shift.Contains(ssShift)) r |= scShift;
  if (Shift.Contains(ssCtrl)) r |= scCtrl;
  if (Shift.Contains(ssAlt)) r |= scAlt;
  return r;
}

void ShortCutToKey(TShortCut ShortCut, uint16_t& Key, TShiftState& Shift) {
  // The key is everything except the three modifier flags, so this reverses ShortCut for any value
  // it produced.
  Key = ShortCut & ~(scShift | scCtrl | scAlt);
  Shift = TShiftState();
  if (ShortCut & scShift) Shift.Include(ssShift);
  if (ShortCut & scCtrl) Shift.Include(ssCtrl);
  if (ShortCut & scAlt) Shift.Include(ssAlt);
}

// A key without a name gives an empty string whatever its modifiers; otherwise the prefixes come
// in the order Shift, Ctrl, Alt, so 'S' with scCtrl gives "Ctrl+S".
String ShortCutToText(TShortCut ShortCut) {
  const String name = KeyName(ShortCut & 0xFF);
  if (name.empty()) return String();
  String r;
  if (ShortCut & scShift) r += "Shift+";
  if (ShortCut & scCtrl) r += "Ctrl+";
  if (ShortCut & scAlt) r += "Alt+";
  return r + name;
}

// Strips modifier prefixes case-insensitively, in any order, until none is left, then looks for a
// key whose name matches the rest; "ctrl+shift+f5" gives VK_F5 with scCtrl and scShift, and an
// unknown name gives 0.
TShortCut TextToShortCut(const String& Text) {
  String rest = Text;
  TShortCut mods = 0;
  for (bool found = true; found;) {
    found = false;
    for (const auto& [prefix, bit] :
         {std::pair<const char*, TShortCut>{"Shift+", scShift}, std::pair<const char*, TShortCut>{"Ctrl+", scCtrl},
          std::pair<const char*, TShortCut>{"Alt+", scAlt}}) {
      const size_t n = std::char_traits<char>::length(prefix);
      // The text must be longer than the prefix, so a lone "Shift+" is kept as a key name (and
      // then matches none); a repeated prefix only sets the same flag again.
      if (rest.size() > n && SameText(rest.substr(0, n), prefix)) {
        mods |= bit;
        rest.erase(0, n);
        found = true;
      }
    }
  }
  // Key 0 is never tried, and a 16-bit counter cannot wrap before passing 0xFF.
  for (uint16_t key = 1; key <= 0xFF; ++key) {
    const String name = KeyName(key);
    if (!name.empty() && SameText(name, rest)) return TShortCut(key | mods);
  }
  return 0;
}

// ================================================================================
// Registry of live items
// ================================================================================

namespace {

// Live holds every item constructed and not yet destroyed; Commands maps each item's command id to
// its item.
struct TItemRegistry {
  std::unordered_set<TMenuItem*> Live;
  std::unordered_map<uint16_t, TMenuItem*> Commands;
  // Commands lie in 0x8000 .. 0xFFFF: below is the range a shell menu merged
  // into a popup numbers its verbs in, which an item must never shadow.
  uint16_t NextCommand = 0x8000;
};

// A function-local static, so the registry exists before the first item is constructed.
TItemRegistry& Registry() {
  static TItemRegistry r;
  return r;
}

// Hands out ids in rotation from NextCommand, wrapping from 0xFFFF back to 0x8000 and skipping ids
// in use; 0x8000 tries cover the whole range once, so it throws only when every id is taken.
uint16_t AllocateCommand(TMenuItem* item) {
  TItemRegistry& r = Registry();
  for (uint32_t tries = 0; tries < 0x8000; ++tries) {
    const uint16_t id = r.NextCommand;
    r.NextCommand = r.NextCommand == 0xFFFF ? 0x8000 : uint16_t(r.NextCommand + 1);
    if (r.Commands.emplace(id, item).second) return id;
  }
  throw EMenuError("Too many menu items");
}

// Empties a menu without destroying its submenus (they belong to the child
// items).
void ClearMenu(HMENU menu) {
  // Removing from the last position down keeps each remaining position valid while the menu
  // shrinks.
  for (int32_t n = GetMenuItemCount(menu); n > 0; --n) RemoveMenu(menu, uint32_t(n - 1), MF_BYPOSITION);
}

// Goes from the item data of a native entry to the menu at the root of the item's tree; unknown or
// destroyed items give null.
TMenu* MenuOfData(uintptr_t data) {
  TMenuItem* item = MenuItemFromData(data);
  return item != nullptr ? item->GetParentMenu() : nullptr;
}

// The tracker of the window system asks the framework about the items it
// made: their look, and the owner drawing their owner left unanswered.
void InstallMenuTrackHooks() {
  // The static initializer runs once, so the hooks are installed the first time any item is
  // constructed and never again.
  static const bool installed = [] {
    TMenuTrackHooks hooks;
    hooks.ItemLook = [](uintptr_t data, TPlainMenuItem& look) {
      TMenuItem* item = MenuItemFromData(data);
      // The look is filled only for a live item; for other data the hook returns false and leaves
      // it untouched.
      if (item != nullptr) look = PlainLookOf(item);
      return item != nullptr;
    };
    hooks.MeasureItem = [](MEASUREITEMSTRUCT& info) {
      TMenu* menu = MenuOfData(info.itemData);
      return menu != nullptr && menu->DispatchMeasureItem(info);
    };
    hooks.DrawItem = [](const DRAWITEMSTRUCT& info) {
      TMenu* menu = MenuOfData(info.itemData);
      return menu != nullptr && menu->DispatchDrawItem(info);
    };
    hooks.TrackStarting = [] {
      if (Application != nullptr) Application->CancelHint();
    };
    // The tracker asks the menu bar code for the rectangle of a bar item.
    hooks.MenuBarItemRect = MenuBarItemRect;
    SetMenuTrackHooks(std::move(hooks));
    return true;
  }();
  (void)installed;
}

}  // namespace

// The pointer is only compared against the live set, never followed, so a stale or foreign value
// from a native entry gives null.
TMenuItem* MenuItemFromData(uintptr_t Data) {
  auto* item = reinterpret_cast<TMenuItem*>(Data);
  return Registry().Live.count(item) != 0 ? item : nullptr;
}

// Ids that no live item holds give null.
TMenuItem* MenuItemFromCommand(uint16_t Command) {
  auto& commands = Registry().Commands;
  auto it = commands.find(Command);
  return it == commands.end() ? nullptr : it->second;
}

// ================================================================================
// TMenuItem
// ================================================================================

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {
  // Hooks come first; the item then takes a command id and registers as live, so messages can find
  // it right after construction.
  InstallMenuTrackHooks();
  FCommand = AllocateCommand(this);
  Registry().Live.insert(this);
}

TMenuItem::~TMenuItem() {
  // Marks the item as destroying first, so MenuChanged ignores the changes the teardown below
  // causes.
  Destroying();
  // A parent that is deleting its children has already popped this item from its list, so Remove
  // would fail to find it.
  if (FParent != nullptr && !FParent->FDestroyingItems) FParent->Remove(this);
  FParent = nullptr;
  // The flag makes ItemsChanged and RebuildHandle do nothing and stops the children from removing
  // themselves from this item while it deletes them.
  FDestroyingItems = true;
  while (!FItems.empty()) {
    // Each child is popped and unhooked before it is deleted, so its destructor does not touch
    // this item.
    TMenuItem* child = FItems.back();
    FItems.pop_back();
    child->FParent = nullptr;
    delete child;
  }
  if (FHandle != nullptr) {
    // Emptied before it is destroyed so that destroying it reaches no submenu.
    ClearMenu(FHandle);
    DestroyMenu(FHandle);
  }
  TItemRegistry& r = Registry();
  // Releases the command id for reuse and leaves the live set, so entries still pointing at this
  // item resolve to null from now on.
  r.Commands.erase(FCommand);
  r.Live.erase(this);
}

// Each setter does nothing for an unchanged value; Rebuild is true for changes that can alter the
// layout (caption, visibility, break, group, line reduction) and false for state alone.
void TMenuItem::SetCaption(const String& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  MenuChanged(true);
}

void TMenuItem::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  // Checking a radio item unchecks the checked radio siblings of its group.
  if (Value && FRadioItem) TurnSiblingsOff();
  MenuChanged(false);
}

void TMenuItem::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  MenuChanged(false);
}

void TMenuItem::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  MenuChanged(true);
}

void TMenuItem::SetDefault(bool Value) {
  if (Value == FDefault) return;
  // Other defaults are cleared without their own MenuChanged; this item's MenuChanged rebuilds the
  // parent's whole menu, which refreshes them too.
  if (Value && FParent != nullptr)
    for (TMenuItem* sibling : FParent->FItems)
      if (sibling != this && sibling->FDefault) {
        sibling->FDefault = false;
      }
  FDefault = Value;
  MenuChanged(false);
}

void TMenuItem::SetRadioItem(bool Value) {
  if (Value == FRadioItem) return;
  FRadioItem = Value;
  if (FChecked && FRadioItem) TurnSiblingsOff();
  MenuChanged(false);
}

void TMenuItem::SetGroupIndex(uint8_t Value) {
  if (Value == FGroupIndex) return;
  FGroupIndex = Value;
  // A checked radio item moved into another group turns off that group's checked items.
  if (FChecked && FRadioItem) TurnSiblingsOff();
  MenuChanged(true);
}

void TMenuItem::SetShortCut(TShortCut Value) {
  if (Value == FShortCut) return;
  FShortCut = Value;
  MenuChanged(false);
}

void TMenuItem::SetImageIndex(int32_t Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  MenuChanged(false);
}

// Created on first use, so Bitmap never returns null.
TBitmap* TMenuItem::Bitmap() {
  if (!FBitmap) FBitmap = std::make_unique<TBitmap>();
  return FBitmap.get();
}

void TMenuItem::SetBitmap(TBitmap* Value) {
  // The given bitmap is copied into the item's own, so the item does not keep a pointer to the
  // argument.
  Bitmap()->Assign(Value);
  MenuChanged(false);
}

void TMenuItem::SetBreak(TMenuBreak Value) {
  if (Value == FBreak) return;
  FBreak = Value;
  MenuChanged(true);
}

void TMenuItem::SetAutoLineReduction(TMenuItemAutoFlag Value) {
  if (Value == FAutoLineReduction) return;
  FAutoLineReduction = Value;
  MenuChanged(true);
}

void TMenuItem::SetAction(TBasicAction* Value) {
  if (Value == FAction) return;
  // Free notification is moved to the new action, so its destruction reaches Notification and
  // clears FAction; setting null keeps the item's current properties.
  if (FAction != nullptr) FAction->RemoveFreeNotification(this);
  FAction = Value;
  if (FAction != nullptr) {
    FAction->FreeNotification(this);
    ActionToItem();
  }
}

void TMenuItem::ActionToItem() {
  // Only a TCustomAction carries these properties; other actions copy nothing.
  auto* a = dynamic_cast<TCustomAction*>(FAction);
  if (a == nullptr) return;
  SetCaption(a->Caption());
  SetEnabled(a->Enabled());
  SetVisible(a->Visible());
  SetHint(a->Hint());
  SetImageIndex(a->ImageIndex());
  SetShortCut(a->ShortCut());
  SetAutoCheck(a->AutoCheck());
  // The group is set before Checked, so a checked radio item turns off the siblings of its new
  // group.
  SetGroupIndex(uint8_t(a->GroupIndex()));
  SetChecked(a->Checked());
}

void TMenuItem::InitiateAction() {
  if (FAction == nullptr) return;
  // Update may destroy this item or detach its action, so both are checked before copying.
  TComponentRef<TMenuItem> self(this);
  FAction->Update();
  if (self && FAction != nullptr) ActionToItem();
}

void TMenuItem::InitiateActions() {
  // Works on a copy, since updates may add or remove items, and skips items destroyed in the
  // meantime.
  const std::vector<TMenuItem*> items = FItems;
  for (TMenuItem* item : items)
    if (Registry().Live.count(item) != 0) item->InitiateAction();
}

TMenuItem* TMenuItem::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EMenuError("Menu index out of range");
  return FItems[size_t(Index)];
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Add(const std::vector<TMenuItem*>& AItems) {
  for (TMenuItem* item : AItems) Add(item);
}

void TMenuItem::Insert(int32_t Index, TMenuItem* Item) {
  if (Item == nullptr) return;
  // An item already under a parent must be removed first; the loop then refuses this item itself
  // or any of its ancestors, which would make a cycle.
  if (Item->FParent != nullptr) throw EMenuError("Menu inserted twice");
  for (const TMenuItem* p = this; p != nullptr; p = p->FParent)
    if (p == Item) throw EMenuError("A menu item cannot contain itself");
  // Count itself is a valid index and appends.
  if (Index < 0 || Index > Count()) throw EMenuError("Menu index out of range");
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  // An inserted checked radio item wins over the checked ones already in its group.
  if (Item->FChecked && Item->FRadioItem) Item->TurnSiblingsOff();
  ItemsChanged();
}

void TMenuItem::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) throw EMenuError("Menu index out of range");
  // The item is only detached, not destroyed; the caller now owns it.
  TMenuItem* item = FItems[size_t(Index)];
  FItems.erase(FItems.begin() + Index);
  item->FParent = nullptr;
  ItemsChanged();
}

void TMenuItem::Remove(TMenuItem* Item) {
  const int32_t i = IndexOf(Item);
  if (i < 0) throw EMenuError("Menu item not found");
  Delete(i);
}

void TMenuItem::Clear() {
  while (!FItems.empty()) delete FItems.back();  // each leaves the list as it goes
}

int32_t TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : int32_t(it - FItems.begin());
}

// Compares case-insensitively with the hotkey marker stripped, and searches only this level; the
// first match wins.
TMenuItem* TMenuItem::Find(const String& ACaption) const {
  for (TMenuItem* item : FItems)
    if (AnsiSameText(ACaption, StripHotkey(item->FCaption))) return item;
  return nullptr;
}

int32_t TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

void TMenuItem::SetMenuIndex(int32_t Value) {
  if (FParent == nullptr) return;
  const int32_t cur = MenuIndex();
  // Out-of-range values are clamped, so 99 among three siblings moves the item to index 2.
  Value = std::clamp(Value, 0, FParent->Count() - 1);
  if (Value == cur) return;
  auto& list = FParent->FItems;
  list.erase(list.begin() + cur);
  list.insert(list.begin() + Value, this);
  FParent->ItemsChanged();
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->FParent != nullptr) item = item->FParent;
  // Only the root of a tree carries FMenu, so items of a tree attached to no menu give null.
  return item->FMenu;
}

HMENU TMenuItem::Handle() {
  if (FHandle == nullptr) {
    // Only the root item of a bar menu gets a bar handle; every other item, and every tree without
    // a menu, gets a popup handle.
    FHandle = (FMenu != nullptr && FMenu->IsBarMenu()) ? CreateMenu() : CreatePopupMenu();
    RebuildHandle();
  }
  return FHandle;
}

bool TMenuItem::OwnerDrawn() const {
  if (OnDrawItem || OnMeasureItem) return true;
  TMenu* menu = GetParentMenu();
  return menu != nullptr && (menu->OwnerDraw() || menu->Images() != nullptr);
}

void TMenuItem::RebuildHandle() {
  // Nothing is built before the handle exists, since Handle builds the whole menu when it is first
  // asked for it; nothing is built during teardown or once the handle is no longer a menu.
  if (FHandle == nullptr || FDestroyingItems || !IsMenu(FHandle)) return;
  ClearMenu(FHandle);
  // The root of a menu uses TopItems, so a main menu shows the items merged into it.
  const std::vector<TMenuItem*> items = FMenu != nullptr ? FMenu->TopItems() : FItems;
  uint32_t pos = 0;
  for (TMenuItem* item : items) {
    // Hidden items get no entry, so positions stay contiguous over the shown items.
    if (!item->IsShown()) continue;
    MENUITEMINFO e;
    e.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_STRING | MIIM_SUBMENU;
    if (item->IsLine()) {
      e.fType = MFT_SEPARATOR;
    } else {
      e.dwTypeData = item->FCaption;
      if (item->FShortCut != 0) {
        const String sc = ShortCutToText(item->FShortCut);
        // The short-cut text follows a tab, so "&Save" with Ctrl+S becomes "&Save\tCtrl+S";
        // short-cuts without a name add nothing.
        if (!sc.empty()) e.dwTypeData += "\t" + sc;
      }
    }
    if (item->FRadioItem) e.fType |= MFT_RADIOCHECK;
    if (item->FBreak == TMenuBreak::mbBreak) e.fType |= MFT_MENUBREAK;
    if (item->FBreak == TMenuBreak::mbBarBreak) e.fType |= MFT_MENUBARBREAK;
    if (!item->IsLine() && item->OwnerDrawn()) e.fType |= MFT_OWNERDRAW;
    if (item->FChecked) e.fState |= MFS_CHECKED;
    if (!item->FEnabled) e.fState |= MFS_GRAYED;
    if (item->FDefault) e.fState |= MFS_DEFAULT;
    // The command id and the item pointer travel with the entry, so WM_COMMAND and the owner-draw
    // messages can find the item again.
    e.wID = item->FCommand;
    e.dwItemData = reinterpret_cast<uintptr_t>(item);
    // The child's Handle creates and fills its submenu when needed, so a tree is built depth
    // first.
    if (!item->FItems.empty()) e.hSubMenu = item->Handle();
    InsertMenuItem(FHandle, pos++, true, e);
  }
}

void TMenuItem::ItemsChanged() {
  if (FDestroyingItems) return;
  RebuildHandle();
  MenuChanged(true);
}

void TMenuItem::MenuChanged(bool Rebuild) {
  if (FDestroyingItems || (ComponentState().Contains(TComponentStateItem::csDestroying))) return;
  // An item's entry lives in its parent's menu, so the parent's menu is the one refilled.
  if (FParent != nullptr) FParent->RebuildHandle();
  // A top-level item of a menu merged into a main menu shows there too.
  if (TMenu* menu = GetParentMenu()) menu->MenuChanged(this, this, Rebuild);
}

void TMenuItem::TurnSiblingsOff() {
  if (FParent == nullptr) return;
  for (TMenuItem* sibling : FParent->FItems)
    if (sibling != this && sibling->FRadioItem && sibling->FGroupIndex == FGroupIndex && sibling->FChecked) {
      sibling->FChecked = false;
      sibling->MenuChanged(false);
    }
}

// The nearest item with an explicit setting decides; a root attached to a menu follows the menu,
// on unless it is manual, and a detached tree with no setting reduces lines.
bool TMenuItem::LineReduction() const {
  for (const TMenuItem* item = this; item != nullptr; item = item->FParent) {
    if (item->FAutoLineReduction == TMenuAutoFlag::maAutomatic) return true;
    if (item->FAutoLineReduction == TMenuAutoFlag::maManual) return false;
    if (item->FParent == nullptr && item->FMenu != nullptr)
      return item->FMenu->AutoLineReduction() != TMenuAutoFlag::maManual;
  }
  return true;
}

bool TMenuItem::InternalRethinkLines() {
  bool changed = false;
  // A line shows only between two shown non-lines with no other shown line
  // in between.
  TMenuItem* pendingLine = nullptr;
  bool seenItem = false;
  for (TMenuItem* item : FItems) {
    // Hidden non-lines are skipped entirely, so they neither separate nor end a run of lines.
    if (!item->IsLine()) {
      if (!item->FVisible) continue;
      if (pendingLine != nullptr && pendingLine->FLineReduced) {
        pendingLine->FLineReduced = false;
        changed = true;
      }
      pendingLine = nullptr;
      seenItem = true;
      continue;
    }
    bool hide = true;
    // A line becomes pending only after a shown item and when no other line is pending; its flag
    // is settled when the next shown item arrives or when the list ends.
    if (item->FVisible && seenItem && pendingLine == nullptr) {
      pendingLine = item;  // shown if a non-line follows
      hide = false;
    }
    if (!hide) continue;
    if (!item->FLineReduced) {
      item->FLineReduced = true;
      changed = true;
    }
  }
  // Traced over [line, A, line, line, B, line]: the first line is hidden with nothing before it,
  // the second shows once B follows, the third is a second line in a row, and the last is
  // trailing.
  if (pendingLine != nullptr && !pendingLine->FLineReduced) {  // trailing
    pendingLine->FLineReduced = true;
    changed = true;
  }
  return changed;
}

bool TMenuItem::RethinkLines() {
  // Reports whether any flag changed at any level, so the handle is rebuilt only when something
  // moved.
  bool changed = InternalRethinkLines();
  for (TMenuItem* item : FItems)
    if (!item->FItems.empty() && item->LineReduction()) changed = item->RethinkLines() || changed;
  if (changed) RebuildHandle();
  return changed;
}

void TMenuItem::Click() {
  // Disabled items ignore clicks; the self reference notices handlers that destroy the item.
  if (!FEnabled) return;
  TComponentRef<TMenuItem> self(this);
  // An item with an action checks through the action (its AutoCheck).
  if (FAutoCheck && dynamic_cast<TCustomAction*>(FAction) == nullptr) SetChecked(FRadioItem ? true : !FChecked);
  if (!self) return;
  if (OnClick) {
    // The handler is copied, so it survives being reassigned or cleared inside its own call.
    TNotifyEvent handler = OnClick;
    handler(this);
  } else if (FAction != nullptr) {
    TComponentRef<TBasicAction> action(FAction);
    action->SetActionComponent(this);
    action->Execute();
    // After Execute, the item's properties are refreshed only if both the item and the action
    // survive and the action is still this item's.
    if (self && action && FAction == action.Get()) {
      action->SetActionComponent(nullptr);
      ActionToItem();
    }
  }
}

void TMenuItem::DrawItem(TCanvas* ACanvas, const TRect& ARect, bool Selected) {
  // OnDrawItem replaces the plain drawing completely.
  if (OnDrawItem) {
    FireEvent(OnDrawItem, this, ACanvas, ARect, Selected);
    return;
  }
  DrawPlainMenuItem(ACanvas->Handle(), ARect, PlainLookOf(this), Selected);
}

void TMenuItem::MeasureItem(TCanvas* ACanvas, int32_t& Width, int32_t& Height) {
  // The plain size is computed first, and OnMeasureItem may then change it.
  const TSize size = MeasurePlainMenuItem(ACanvas->Handle(), PlainLookOf(this));
  Width = size.cx;
  Height = size.cy;
  FireEvent(OnMeasureItem, this, ACanvas, Width, Height);
}

void TMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FAction) FAction = nullptr;
}

// The image list wins when the index is in range; otherwise a non-empty item bitmap is used; else
// the look has no image.
TPlainMenuItem PlainLookOf(TMenuItem* Item) {
  TPlainMenuItem look;
  look.Separator = Item->IsLine();
  look.Text = Item->Caption();
  if (Item->ShortCut() != 0) {
    const String sc = ShortCutToText(Item->ShortCut());
    if (!sc.empty()) look.Text += "\t" + sc;
  }
  look.Checked = Item->Checked();
  look.Radio = Item->RadioItem();
  look.Enabled = Item->Enabled();
  look.Default = Item->Default();
  look.SubMenu = Item->Count() > 0;
  TMenu* menu = Item->GetParentMenu();
  TCustomImageList* images = menu ? menu->Images() : nullptr;
  if (images != nullptr && Item->ImageIndex() >= 0 && Item->ImageIndex() < images->Count()) {
    const int32_t index = Item->ImageIndex();
    const bool enabled = Item->Enabled();
    look.ImageWidth = images->Width();
    look.ImageHeight = images->Height();
    // The lambda captures the image list and the index and draws when it is called, with the
    // disabled rendering for disabled items.
    look.Image = [images, index, enabled](HDC dc, int32_t x, int32_t y) {
      if (enabled)
        ImageList_DrawEx(images->Handle(), index, dc, x, y, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
      else
        ImageList_DrawDisabled(images->Handle(), index, dc, x, y);
    };
  } else {
    TBitmap* bitmap = Item->Bitmap();
    if (!bitmap->Empty()) {
      look.ImageWidth = bitmap->Width();
      look.ImageHeight = bitmap->Height();
      // The bitmap's transparent color is the key passed to TransparentStretchBlt, so pixels of
      // that color are left out of the copy.
      look.Image = [bitmap](HDC dc, int32_t x, int32_t y) {
        const COLORREF key = ColorToRGB(bitmap->TransparentColor());
        TransparentStretchBlt(dc, x, y, bitmap->Width(), bitmap->Height(), bitmap->Handle(), 0, 0, bitmap->Width(),
                              bitmap->Height(), key);
      };
    }
  }
  return look;
}

// ================================================================================
// TMenu
// ================================================================================

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
  // The root item is owned by this menu, and FMenu marks it as the root that GetParentMenu climbs
  // to.
  FItems = new TMenuItem(this);
  FItems->FMenu = this;
  FImageChangeLink = std::make_unique<TChangeLink>();
  // Changes to the image list come back through this link as ImageListChange.
  FImageChangeLink->OnChange = [this](TObject* Sender) { ImageListChange(Sender); };
}

TMenu::~TMenu() {
  // Marking the menu as destroying first makes MenuChanged return at once while the items are
  // deleted.
  Destroying();
  FImageChangeLink.reset();
  delete FItems;
  FItems = nullptr;
}

HMENU TMenu::Handle() { return FItems->Handle(); }

void TMenu::SetImages(TCustomImageList* Value) {
  // Unless ReplaceImageList reports a change, nothing is rebuilt.
  if (!ReplaceImageList(this, FImages, Value, FImageChangeLink.get())) return;
  MenuChanged(this, nullptr, true);
}

// No layout rebuild is asked for, but a null Source still refills every item's handle so the new
// images are drawn.
void TMenu::ImageListChange(TObject*) { MenuChanged(this, nullptr, false); }

void TMenu::SetAutoLineReduction(TMenuAutoFlag Value) {
  if (Value == FAutoLineReduction) return;
  FAutoLineReduction = Value;
  MenuChanged(this, nullptr, true);
}

void TMenu::SetOwnerDraw(bool Value) {
  if (Value == FOwnerDraw) return;
  FOwnerDraw = Value;
  MenuChanged(this, nullptr, true);
}

// Returns a copy of the root's children; TMainMenu adds the items of a merged menu.
std::vector<TMenuItem*> TMenu::TopItems() const { return FItems->FItems; }

namespace {

// Depth-first, parents before their children, returning the first match in that order.
TMenuItem* FindIn(const std::vector<TMenuItem*>& items, uintptr_t value, TFindItemKind kind) {
  for (TMenuItem* item : items) {
    switch (kind) {
      case TFindItemKind::fkCommand:
        if (item->Command() == value) return item;
        break;
      case TFindItemKind::fkHandle:
        // Only items that already have a handle are compared, so the search never creates one.
        if (item->HandleAllocated() && reinterpret_cast<uintptr_t>(item->Handle()) == value) return item;
        break;
      case TFindItemKind::fkShortCut:
        if (item->ShortCut() == value) return item;
        break;
    }
    std::vector<TMenuItem*> children;
    for (int32_t i = 0; i < item->Count(); ++i) children.push_back(item->Items(i));
    if (TMenuItem* found = FindIn(children, value, kind)) return found;
  }
  return nullptr;
}

// Collects every match in the same depth-first order, not just the first.
void CollectShortCut(const std::vector<TMenuItem*>& items, TShortCut sc, std::vector<TMenuItem*>& out) {
  for (TMenuItem* item : items) {
    if (item->ShortCut() == sc) out.push_back(item);
    std::vector<TMenuItem*> children;
    for (int32_t i = 0; i < item->Count(); ++i) children.push_back(item->Items(i));
    CollectShortCut(children, sc, out);
  }
}

}  // namespace

TMenuItem* TMenu::FindItem(uintptr_t Value, TFindItemKind Kind) {
  // The root's own handle identifies the root item itself, as when a popup menu opens at the top.
  if (Kind == TFindItemKind::fkHandle && FItems->HandleAllocated() &&
      reinterpret_cast<uintptr_t>(FItems->Handle()) == Value)
    return FItems;
  return FindIn(TopItems(), Value, Kind);
}

bool TMenu::IsShortCut(TWMKey& Message) {
  // Builds the short-cut from the key's low byte and the current Shift and Ctrl state, and from
  // bit 29 of the key data (Alt); Ctrl+S gives 'S' with scCtrl.
  TShortCut sc = Message.CharCode & 0xFF;
  if (sc == 0) return false;
  if (GetKeyState(VK_SHIFT) < 0) sc |= scShift;
  if (GetKeyState(VK_CONTROL) < 0) sc |= scCtrl;
  if ((Message.KeyData & 0x20000000) != 0) sc |= scAlt;
  std::vector<TMenuItem*> candidates;
  CollectShortCut(TopItems(), sc, candidates);
  auto& live = Registry().Live;
  // Each candidate's action is updated first; the item is clicked only if it still lives, is
  // enabled and still has this short-cut, and the first such item wins.
  for (TMenuItem* item : candidates) {
    if (live.count(item) == 0) continue;
    item->InitiateAction();
    if (live.count(item) == 0 || !item->Enabled() || item->ShortCut() != sc) continue;
    item->Click();
    return true;
  }
  return false;
}

bool TMenu::DispatchCommand(uint16_t ACommand) {
  TMenuItem* item = FindItem(ACommand, TFindItemKind::fkCommand);
  // Ids outside this menu give false, so the caller can try elsewhere.
  if (item == nullptr) return false;
  item->Click();
  return true;
}

bool TMenu::DispatchPopup(HMENU AMenu) {
  TMenuItem* item = FindItem(reinterpret_cast<uintptr_t>(AMenu), TFindItemKind::fkHandle);
  if (item == nullptr) return false;
  // Actions of the submenu's children are updated before it opens; the item may be destroyed by
  // them, and is then not clicked.
  TComponentRef<TMenuItem> ref(item);
  item->InitiateActions();
  if (ref) item->Click();
  return true;
}

namespace {

// Item data is tried first; otherwise an item id that fits in 16 bits is looked up as a command.
TMenuItem* ItemOfDrawing(uint32_t itemID, uintptr_t itemData) {
  if (TMenuItem* item = MenuItemFromData(itemData)) return item;
  return itemID <= 0xFFFF ? MenuItemFromCommand(uint16_t(itemID)) : nullptr;
}

}  // namespace

bool TMenu::DispatchDrawItem(const DRAWITEMSTRUCT& Info) {
  if (Info.CtlType != ODT_MENU) return false;
  TMenuItem* item = ItemOfDrawing(Info.itemID, Info.itemData);
  // An item that belongs to no menu is not drawn here, so the caller can fall back.
  if (item == nullptr || item->GetParentMenu() == nullptr) return false;
  TDCCanvasScope canvas(Info.hDC);
  item->DrawItem(canvas.Get(), Info.rcItem, (Info.itemState & ODS_SELECTED) != 0);
  return true;
}

bool TMenu::DispatchMeasureItem(MEASUREITEMSTRUCT& Info) {
  if (Info.CtlType != ODT_MENU) return false;
  TMenuItem* item = ItemOfDrawing(Info.itemID, Info.itemData);
  if (item == nullptr) return false;
  // A memory DC compatible with the screen stands in for measuring and is deleted once the canvas
  // scope has ended.
  HDC dc = CreateCompatibleDC(nullptr);
  int32_t w = int32_t(Info.itemWidth), h = int32_t(Info.itemHeight);
  {
    TDCCanvasScope canvas(dc);
    item->MeasureItem(canvas.Get(), w, h);
  }
  DeleteDC(dc);
  // Negative sizes are clamped to zero before being stored in the unsigned fields.
  Info.itemWidth = uint32_t(std::max(w, 0));
  Info.itemHeight = uint32_t(std::max(h, 0));
  return true;
}

void TMenu::MenuChanged(TObject* Sender, TMenuItem* Source, bool Rebuild) {
  if (ComponentState().Contains(TComponentStateItem::csDestroying)) return;
  // A null Source means a change that concerns every item: each handle is refilled, children
  // before their parents.
  if (Source == nullptr && FItems != nullptr) {
    // Something that concerns every item (images, owner drawing).
    std::function<void(TMenuItem*)> all = [&all](TMenuItem* item) {
      for (int32_t i = 0; i < item->Count(); ++i) all(item->Items(i));
      item->RebuildHandle();
    };
    all(FItems);
  }
  if (!FireEvent(OnChange, Sender, Source, Rebuild)) return;  // the handler freed the menu
  // The window the menu is attached to learns of the change through CM_MENUCHANGED, if it still
  // exists.
  if (FWindowHandle != nullptr && IsWindow(FWindowHandle)) SendMessage(FWindowHandle, CM_MENUCHANGED, 0, 0);
}

void TMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FImages) {
    // The menu's items may have drawn from the removed list, so every handle is refilled.
    FImages = nullptr;  // its change links are already let go
    MenuChanged(this, nullptr, true);
  }
}

// ================================================================================
// TMainMenu
// ================================================================================

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}

TMainMenu::~TMainMenu() {
  Destroying();
  // Undoes both directions of merging, so neither this menu's guest nor its host keeps a pointer
  // to it.
  if (FMerged != nullptr) Unmerge(FMerged);
  if (FMergedInto != nullptr) FMergedInto->Unmerge(this);
  MenuBarMenuDestroyed(this);
}

// Only one menu is merged at a time: the current one is unmerged first, null only unmerges, and a
// menu merged elsewhere leaves its old host first.
void TMainMenu::Merge(TMainMenu* Menu) {
  if (Menu == this || Menu == FMerged) return;
  if (FMerged != nullptr) Unmerge(FMerged);
  if (Menu == nullptr) return;
  if (Menu->FMergedInto != nullptr) Menu->FMergedInto->Unmerge(Menu);
  FMerged = Menu;
  Menu->FMergedInto = this;
  // Free notification lets the destruction of the merged menu reach Notification, which unmerges
  // it.
  Menu->FreeNotification(this);
  Items()->RebuildHandle();
  MenuChanged(this, nullptr, true);
}

void TMainMenu::Unmerge(TMainMenu* Menu) {
  // Only the menu that is currently merged can be unmerged; anything else is ignored.
  if (Menu == nullptr || Menu != FMerged) return;
  FMerged->FMergedInto = nullptr;
  FMerged->RemoveFreeNotification(this);
  FMerged = nullptr;
  Items()->RebuildHandle();
  MenuChanged(this, nullptr, true);
}

// Merged items replace own items of the same group index; with own groups [0,1,2] and merged
// [1,5], own item 1 is dropped and the stable sort gives 0, merged 1, 2, 5.
std::vector<TMenuItem*> TMainMenu::TopItems() const {
  std::vector<TMenuItem*> own = TMenu::TopItems();
  if (FMerged == nullptr) return own;
  const std::vector<TMenuItem*> theirs = FMerged->Items()->FItems;
  std::vector<TMenuItem*> out;
  for (TMenuItem* item : own) {
    const bool replaced = std::any_of(theirs.begin(), theirs.end(),
                                      [item](TMenuItem* t) { return t->GroupIndex() == item->GroupIndex(); });
    if (!replaced) out.push_back(item);
  }
  out.insert(out.end(), theirs.begin(), theirs.end());
  std::stable_sort(out.begin(), out.end(),
                   [](TMenuItem* a, TMenuItem* b) { return a->GroupIndex() < b->GroupIndex(); });
  return out;
}

// Besides the base work, the menu bar is refreshed, and a host menu refills its handle so this
// menu's items show there.
void TMainMenu::MenuChanged(TObject* Sender, TMenuItem* Source, bool Rebuild) {
  if (ComponentState().Contains(TComponentStateItem::csDestroying)) return;
  TMenu::MenuChanged(Sender, Source, Rebuild);
  MenuBarMenuChanged(this);
  if (FMergedInto != nullptr) {
    FMergedInto->Items()->RebuildHandle();
    FMergedInto->MenuChanged(FMergedInto, Source, Rebuild);
  }
}

void TMainMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TMenu::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  // The merged menu is being destroyed, so only the own items remain on the bar.
  if (AComponent == FMerged) {
    FMerged = nullptr;
    Items()->RebuildHandle();
    MenuChanged(this, nullptr, true);
  }
}

// ================================================================================
// TPopupMenu
// ================================================================================

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

TPopupMenu::~TPopupMenu() { Destroying(); }

// Free notification clears the pointer if the component is destroyed while the menu holds it.
void TPopupMenu::SetPopupComponent(TComponent* Value) {
  if (Value == FPopupComponent) return;
  if (FPopupComponent != nullptr) FPopupComponent->RemoveFreeNotification(this);
  FPopupComponent = Value;
  if (FPopupComponent != nullptr) FPopupComponent->FreeNotification(this);
}

void TPopupMenu::DoPopup(TObject* Sender) {
  if (OnPopup) {
    // The handler is copied, so it survives being reassigned inside its own call.
    TNotifyEvent handler = OnPopup;
    handler(Sender);
  }
}

void TPopupMenu::Popup(int32_t X, int32_t Y) {
  TComponentRef<TPopupMenu> self(this);
  FPopupPoint = TPoint{X, Y};
  // OnPopup may free the menu, so tracking stops if it did.
  DoPopup(this);
  if (!self) return;
  // Lines are reduced just before tracking, so the popup shows them as the items are now.
  if (Items()->LineReduction()) Items()->RethinkLines();
  // FAlignment's value selects the entry of the alignment table.
  static constexpr uint32_t kAlign[] = {TPM_LEFTALIGN, TPM_RIGHTALIGN, TPM_CENTERALIGN};
  const uint32_t flags =
      kAlign[size_t(FAlignment)] | (FTrackButton == TTrackButton::tbRightButton ? TPM_RIGHTBUTTON : TPM_LEFTBUTTON);
  // The notification window receives the commands and other messages of the tracked menu.
  TrackPopupMenu(Items()->Handle(), flags, X, Y, 0, MenuNotifyWindow(), nullptr);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TMenu::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FPopupComponent) FPopupComponent = nullptr;
}

// ================================================================================
// The notification window and the services the controls call
// ================================================================================

namespace {

// One notification window for the whole process, created by MenuNotifyWindow.
HWND& NotifyWindowSlot() {
  static HWND h = nullptr;
  return h;
}

// For a submenu entry the id is its position in the menu; otherwise it is a command id, matched
// among the entries without submenus, with the registry as fallback; an invalid menu gives a
// negative count and null.
TMenuItem* ItemOfSelect(HMENU menu, uint16_t idOrPos, uint16_t flags) {
  const int32_t count = GetMenuItemCount(menu);
  if (count < 0) return nullptr;
  MENUITEMINFO info;
  info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_DATA;
  if (flags & MF_POPUP) {
    if (idOrPos >= count || !GetMenuItemInfo(menu, idOrPos, true, &info)) return nullptr;
    return MenuItemFromData(info.dwItemData);
  }
  for (int32_t i = 0; i < count; ++i)
    if (GetMenuItemInfo(menu, uint32_t(i), true, &info) && info.hSubMenu == nullptr && info.wID == idOrPos)
      return MenuItemFromData(info.dwItemData);
  return MenuItemFromCommand(idOrPos);
}

void NotifyWindowProc(TMessage& m) {
  HWND self = NotifyWindowSlot();
  switch (m.Msg) {
    case WM_COMMAND:
      // A zero notification code with no control window marks a menu command; anything else goes
      // to the default procedure.
      if (HIWORD(m.WParam) == 0 && m.LParam == 0) {
        if (TMenuItem* item = MenuItemFromCommand(LOWORD(m.WParam))) {
          // Items outside any menu are clicked directly.
          if (TMenu* menu = item->GetParentMenu())
            menu->DispatchCommand(LOWORD(m.WParam));
          else
            item->Click();
        }
        return;
      }
      break;
    case WM_INITMENUPOPUP: {
      auto* menuHandle = reinterpret_cast<HMENU>(m.WParam);
      // Works on a copy of the live set, since the popup dispatch may create or destroy items, and
      // rechecks each one; Handle is only called once HandleAllocated is true, so no handle is
      // created.
      for (TMenuItem* item : std::vector<TMenuItem*>(Registry().Live.begin(), Registry().Live.end())) {
        if (Registry().Live.count(item) == 0 || !item->HandleAllocated() || item->Handle() != menuHandle) continue;
        if (TMenu* menu = item->GetParentMenu()) menu->DispatchPopup(menuHandle);
        break;
      }
      return;
    }
    case WM_MENUSELECT: {
      if (Application == nullptr) return;
      const uint16_t flags = HIWORD(m.WParam);
      // Flags of 0xFFFF with no menu mean the menu has closed, so the hint is cleared.
      if (flags == 0xFFFF && m.LParam == 0) {
        Application->SetHint(String());
        return;
      }
      TMenuItem* item = ItemOfSelect(reinterpret_cast<HMENU>(m.LParam), LOWORD(m.WParam), flags);
      // The item's long hint is shown while it is selected; unknown entries clear the hint.
      Application->SetHint(item != nullptr ? GetLongHint(item->Hint()) : String());
      return;
    }
    case WM_DRAWITEM: {
      const auto* info = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
      if (info != nullptr && info->CtlType == ODT_MENU) {
        TMenuItem* item = ItemOfDrawing(info->itemID, info->itemData);
        TMenu* menu = item ? item->GetParentMenu() : nullptr;
        // Result is 1 only when a menu drew the item; other owner-draw messages fall through to
        // the default procedure.
        m.Result = menu != nullptr && menu->DispatchDrawItem(*info) ? 1 : 0;
        return;
      }
      break;
    }
    case WM_MEASUREITEM: {
      auto* info = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
      if (info != nullptr && info->CtlType == ODT_MENU) {
        TMenuItem* item = ItemOfDrawing(info->itemID, info->itemData);
        TMenu* menu = item ? item->GetParentMenu() : nullptr;
        m.Result = menu != nullptr && menu->DispatchMeasureItem(*info) ? 1 : 0;
        return;
      }
      break;
    }
    default: break;
  }
  m.Result = DefWindowProc(self, m.Msg, m.WParam, m.LParam);
}

}  // namespace

// Created on first use, and created again if the window has been destroyed.
HWND MenuNotifyWindow() {
  HWND& h = NotifyWindowSlot();
  if (h == nullptr || !IsWindow(h))
    h = AllocateHWnd([](TMessage& m) {
      // Exceptions of the items' handlers go where those of controls go.
      try {
        NotifyWindowProc(m);
      } catch (const EHeadlessHang&) {
        // EHeadlessHang passes through unchanged; other exceptions go to the application's
        // handler, or are rethrown when there is no application.
        throw;
      } catch (...) {
        if (Application == nullptr) throw;
        Application->HandleException(nullptr);
      }
    });
  return h;
}

// Each of these service functions returns false, or does nothing, for a null menu.
bool MenuIsShortCut(TPopupMenu* Menu, TWMKey& Message) { return Menu != nullptr && Menu->IsShortCut(Message); }

bool MenuIsShortCut(TMainMenu* Menu, TWMKey& Message) { return Menu != nullptr && Menu->IsShortCut(Message); }

bool MenuDispatchCommand(TMainMenu* Menu, uint16_t Command) {
  return Menu != nullptr && Menu->DispatchCommand(Command);
}

bool PopupMenuAutoPopup(TPopupMenu* Menu, TComponent* PopupComponent, const TPoint& ScreenPos) {
  // A menu without AutoPopup is not shown, and false lets the caller handle the click itself.
  if (Menu == nullptr || !Menu->AutoPopup()) return false;
  Menu->SetPopupComponent(PopupComponent);
  Menu->Popup(ScreenPos.X, ScreenPos.Y);
  return true;
}

bool MenuBarMessage(TCustomForm* Form, TMainMenu* Menu, TMessage& Message) {
  return MenuBarHandleMessage(Form, Menu, Message);
}
