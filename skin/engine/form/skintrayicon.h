// TbsTrayIcon: one icon in the notification area. Its mouse messages come
// to a hidden message window and become events: clicks told apart from
// double clicks by the double-click time, a skinned popup menu on the right
// (or left) button, and icon cycling from an image list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/shellapi/shellapi.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/timers.h"
#include "platform/vcl/imglist.h"
#include "skin/engine/menus/skinpopupmenu.h"

using TbsCycleEvent = std::function<void(TObject* Sender, int32_t NextIndex)>;

class TbsTrayIcon : public TComponent {
 public:
  explicit TbsTrayIcon(TComponent* AOwner);
  ~TbsTrayIcon() override;
  const char* ClassName() const override { return "TbsTrayIcon"; }

  bool Enabled = true;
  bool PopupByLeftButton = false;
  bool MinimizedOnStart = false;
  bool MinimizeToTray = true;

  TIcon* Icon() const { return FIcon.get(); }
  void SetIcon(TIcon* Value);
  // Whether the area shows the icon: false after a show that no area took,
  // and until the area that took it shows it (a tray docks it).
  bool IconVisible() const { return FIconVisible; }
  void SetIconVisible(bool Value);
  const String& Hint() const { return FHint; }
  void SetHint(const String& Value);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  TbsSkinPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TbsSkinPopupMenu* Value);
  TCustomImageList* IconList() const { return FIconList; }
  void SetIconList(TCustomImageList* Value);
  int32_t IconIndex() const { return FIconIndex; }
  void SetIconIndex(int32_t Value);
  bool CycleIcons() const { return FCycleIcons; }
  void SetCycleIcons(bool Value);
  uint32_t AnimateTimerInterval() const { return FAnimateTimer->Interval(); }
  void SetAnimateTimerInterval(uint32_t Value) { FAnimateTimer->SetInterval(Value); }
  // Kept for the form designer only; never shown at run time.
  bool DesignPreview() const { return FDesignPreview; }
  void SetDesignPreview(bool Value) { FDesignPreview = Value; }

  // MinimizedOnStart: the application starts hidden, in the tray, or
  // minimised where no area shows the icon.
  void Loaded() override;

  virtual void ShowIcon();
  // A main form hidden behind the icon comes back minimised, unless the
  // application ends; so it does when the icon is freed, and when the area
  // lets go of the icon (it ends, or its tray hands the icon back).
  virtual void HideIcon();
  virtual void ModifyIcon();
  // Opens the popup menu at the cursor.
  void PopupAtCursor();
  // The application window and its main form come back, or go away.
  void ShowMainForm();
  void HideMainForm();
  // Shows the icon and hides the main form behind it; without an area to
  // show it the application is minimised instead. An icon the area took
  // and shows not yet is waited for a while (kAreaWaitMs), the application
  // minimised meanwhile and after, should it not show.
  virtual void DoMinimizeToTray();
  static constexpr uint32_t kAreaWaitMs = 1000;
  // A minimise to the tray waits for the area to show the icon.
  bool WaitingForArea() const { return FAreaWait->Enabled(); }

  HWND Handle() const { return FWindow; }
  const NOTIFYICONDATA& NotifyData() const { return FNotifyData; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnBalloonHintClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TbsCycleEvent OnCycle;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool UpdateNotifyData();
  void WndProc(TMessage& Message);
  void IconMessage(uint32_t Mouse);
  void LeftButtonUp(TShiftState Shift, TPoint P);
  void ClickTimerTick();
  void Animate();
  void ClickDefaultItem();
  // The application window's messages, before the application sees them.
  bool AppHook(TMessage& Message);
  // The owner window's messages, before the owner sees them.
  void OwnerHook(TMessage& Message);
  void OwnerActivated(TMessage& Message);
  void OwnerShown(TMessage& Message);
  void CheckMDIStart();
  void StartMinimized();
  void IconLost();
  bool HoldsMainForm() const;
  void GiveBackMainForm();
  void IconShown();
  void StopWaitingForArea();
  bool OwnerWindowed() const;

  std::unique_ptr<TIcon> FIcon = std::make_unique<TIcon>();
  bool FIconVisible = true;
  bool FIconWanted = false;     // shown last, whether or not an area took it
  bool FIconHeld = false;       // an area took it (it may not show it yet)
  uint32_t FIconSerial = 0;     // the area's serial of the icon it took
  bool FHoldsMainForm = false;  // the main form was hidden behind the icon
  bool FGivingBack = false;     // the main form comes back minimised, not into the tray
  String FHint;
  bool FShowHint = true;
  TbsSkinPopupMenu* FPopupMenu = nullptr;
  TCustomImageList* FIconList = nullptr;
  int32_t FIconIndex = 0;
  bool FCycleIcons = false;
  bool FClickStarted = false;
  bool FSingleClickPending = false;
  bool FDoubleClicked = false;
  TTimer* FClickTimer = nullptr;
  TTimer* FAnimateTimer = nullptr;
  TTimer* FAreaWait = nullptr;
  HWND FWindow = nullptr;
  NOTIFYICONDATA FNotifyData;
  uint32_t FTaskbarCreated = 0;
  uint32_t FAreaGone = 0;
  uint32_t FIconShown = 0;
  uint32_t FIconGone = 0;
  int32_t FAppHookId = 0;
  TWinControl* FHookedOwner = nullptr;
  int32_t FOwnerHookId = 0;
  bool FOwnerIsForm = false;
  bool FCheckMDIStart = true;
  bool FDesignPreview = false;
};

// Text cut to at most MaxBytes bytes, never inside a UTF-8 character.
String CutUtf8(const String& S, size_t MaxBytes);
