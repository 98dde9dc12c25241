// The skinned context menu of the skinned edits and memos: Undo, Cut, Copy,
// Paste, Delete and Select All, in the skin's texts. A menu that ran a
// command is freed only once its controller has let go of it.
#pragma once

#include <cstdint>

#include "platform/gui/windows.h"

class TCustomEdit;
class TbsResourceStrData;
class TbsSkinPopupMenu;

// Posted to the edit after a menu command: the controller has let go of
// the menu by the time it arrives.
inline constexpr uint32_t CM_RELEASEEDITMENU = WM_APP + 0x2E1;

class TbsEditMenuHolder {
 public:
  TbsEditMenuHolder() = default;
  ~TbsEditMenuHolder();
  TbsEditMenuHolder(const TbsEditMenuHolder&) = delete;
  TbsEditMenuHolder& operator=(const TbsEditMenuHolder&) = delete;

  // The menu of the last request, or nullptr.
  TbsSkinPopupMenu* Menu() const { return FMenu; }
  // Builds a new menu for Edit and pops it up at the screen point of a
  // WM_CONTEXTMENU's LParam (the edit's centre for a keyboard request).
  // ReadOnly also disables Cut, Paste and Delete; AllSelected disables
  // Select All.
  void Popup(TCustomEdit* Edit, intptr_t Pos, const TbsResourceStrData* Strings, bool ReadOnly, bool AllSelected);
  // WM_SKIN_MENUCOMMAND: retires the menu and posts CM_RELEASEEDITMENU to Wnd.
  void Retire(HWND Wnd);
  // CM_RELEASEEDITMENU: frees the retired menu.
  void Release();

 private:
  void Build(TCustomEdit* Edit, const TbsResourceStrData* Strings, bool ReadOnly, bool AllSelected);

  TbsSkinPopupMenu* FMenu = nullptr;
  TbsSkinPopupMenu* FRetired = nullptr;
};
