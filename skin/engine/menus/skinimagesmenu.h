// A drop-down picker of pictures: the images of an image list as a grid of
// cells, with optional full-width captioned button rows, in a skinned popup
// window. The chosen entry becomes ItemIndex. The window takes neither
// activation nor focus: it holds the mouse capture and watches the
// application's messages while open, and any key, any press outside it or
// any move of a window closes it without a choice.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/collection.h"
#include "platform/vcl/imglist.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/menus/skinpopupframe.h"

class TbsSkinHint;
class TbsSkinImagesMenu;

class TbsImagesMenuItem : public TCollectionItem {
 public:
  explicit TbsImagesMenuItem(TCollection* Collection) : TCollectionItem(Collection) {}
  const char* ClassName() const override { return "TbsImagesMenuItem"; }
  // Image index, caption, button flag and hint; not the click event.
  void Assign(TPersistent* Source) override;

  int32_t ImageIndex = -1;
  String Caption;
  TNotifyEvent OnClick;
  bool Button = false;
  String Hint;
  TRect CellRect;
};

class TbsImagesMenuItems : public TOwnedCollection {
 public:
  explicit TbsImagesMenuItems(TbsSkinImagesMenu* AOwner);
  const char* ClassName() const override { return "TbsImagesMenuItems"; }
  TbsImagesMenuItem* Add() { return static_cast<TbsImagesMenuItem*>(TCollection::Add()); }
  TbsImagesMenuItem* Items(int32_t Index) const { return static_cast<TbsImagesMenuItem*>(TCollection::Items(Index)); }
};

class TbsSkinImagesMenuPopupWindow : public TbsSkinPopupFrameWindow {
 public:
  explicit TbsSkinImagesMenuPopupWindow(TbsSkinImagesMenu* AOwner);
  ~TbsSkinImagesMenuPopupWindow() override;
  const char* ClassName() const override { return "TbsSkinImagesMenuPopupWindow"; }

  // Arranges, sizes and shows the window under R (screen), then takes the
  // mouse and the application's messages.
  void Show(const TRect& R);
  // Closes the menu (the menu hides the window and frees it later).
  void Close(bool AChoose);
  // Hides the window and gives back the hint, the application's messages
  // and the mouse capture; once only.
  void GiveBack();
  // The cell arrangement and window size (Show runs them).
  void ArrangeCells();
  void CalcSize();
  TPoint ShowPos() const { return FShowPos; }
  TRect ContentRect() const { return FContentRect; }

  TbsSkinImagesMenu* OwnerImagesMenu;
  int32_t HotCell = -1;
  int32_t PrevHotCell = -1;
  bool MouseDownInWindow = false;
  bool MouseDownOnCell = false;

 protected:
  void Dispatch(TMessage& Message) override;
  void HandlersReturned() override;
  void Paint() override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

 private:
  // The skin's frame and the button description, looked up now: nothing is
  // kept across a skin change.
  void LookUpSkin();
  TbsDataSkinButtonControl* ButtonDescription() const;
  TbsDataSkinMenuItem* MenuItemObject() const;
  void FindShowPos(const TRect& R);
  int32_t CellAt(const TPoint& P) const;
  void PaintBackground(TCanvas* Cnvs);
  void DrawCellFrame(TCanvas* Cnvs, const TRect& R, bool Pressed);
  void DrawCaption(TCanvas* Cnvs, TbsImagesMenuItem* Item, bool Pressed, bool Hot, bool ImageDrawn);
  void SetCaptionFont(TCanvas* Cnvs, bool Pressed, bool Hot);
  void HideHint();
  void AppMessage(TMSG& Msg, bool& Handled);
  void MouseLeaveMessage(TMessage& Message);
  void ButtonDownMessage(TMessage& Message);

  TPoint FShowPos;
  TRect FContentRect;
  int32_t FRowWidth = 0;
  int32_t FAppHookId = 0;
  bool FGivenBack = false;
};

class TbsSkinImagesMenu : public TComponent, public IbsImagesMenu {
 public:
  explicit TbsSkinImagesMenu(TComponent* AOwner);
  ~TbsSkinImagesMenu() override;
  const char* ClassName() const override { return "TbsSkinImagesMenu"; }

  // Closes an open window (not chosen), fires OnMenuPopup and opens the
  // window under R (screen) when there is something to show.
  void Popup(const TRect& R) override;
  TbsImagesMenuItem* GetSelectedItem() const;
  // The window has closed: frees it later and fires the notifications.
  void CloseWindow(bool AChoose);

  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TbsImagesMenuItems* ImagesItems() const { return FImagesItems.get(); }
  void SetImagesItems(TbsImagesMenuItems* Value) { FImagesItems->Assign(Value); }
  int32_t ColumnsCount() const { return FColumnsCount; }
  void SetColumnsCount(int32_t Value);
  TbsSkinData* SkinData() const { return FSkinData; }
  void SetSkinData(TbsSkinData* Value);
  TbsSkinHint* SkinHint() const { return FSkinHint; }
  void SetSkinHint(TbsSkinHint* Value);
  TFont* DefaultFont() const { return FDefaultFont.get(); }
  void SetDefaultFont(TFont* Value) { FDefaultFont->Assign(Value); }
  TbsSkinImagesMenuPopupWindow* ImagesWindow() const { return FImagesWindow; }
  int32_t ReleasePendingCount() const { return FReleaser.PendingCount(); }
  void ScheduleRelease() { FReleaser.Schedule(); }

  int32_t ItemIndex = -1;
  int32_t ItemIndexAtPopup = -1;
  bool ShowHints = true;
  bool UseSkinFont = true;
  bool ShowSelectedItem = true;
  bool AlphaBlend = false;
  bool AlphaBlendAnimation = false;
  uint8_t AlphaBlendValue = 200;
  TNotifyEvent OnItemClick, OnChange, OnMenuPopup, OnMenuClose;
  TNotifyEvent OnInternalChange, OnInternalMenuClose;

  // What a button showing the chosen picture reads.
  TCustomImageList* SelectedImages() const override { return FImages; }
  int32_t SelectedImageIndex() const override;
  String SelectedCaption() const override;
  void SetOnItemChange(TNotifyEvent Value) override { OnInternalChange = std::move(Value); }
  void SetOnMenuClose(TNotifyEvent Value) override { OnInternalMenuClose = std::move(Value); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TCustomImageList* FImages = nullptr;
  std::unique_ptr<TbsImagesMenuItems> FImagesItems;
  int32_t FColumnsCount = 1;
  TbsSkinData* FSkinData = nullptr;
  TbsSkinHint* FSkinHint = nullptr;
  std::unique_ptr<TFont> FDefaultFont;
  TbsSkinImagesMenuPopupWindow* FImagesWindow = nullptr;
  TbsPopupReleaser FReleaser;
};
