// The MDI tabs bar: one tab (or button) per shown MDI child of the frame,
// the active child's tab drawn active. A left press activates a child and,
// with MoveTabs, starts a drag that reorders the tabs on release; a right
// press opens the child's system menu through the frame's menu controller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/forms.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skindata.h"

class TbsSkinForm;
class TbsSkinMDITabsBar;

enum class TbsSkinMDITabKind : uint8_t { bstkTab, bstkButton };

class TbsMDITab : public TObject {
 public:
  TbsMDITab(TbsSkinMDITabsBar* ABar, TCustomForm* AChild) : FBar(ABar), FChild(AChild) {}
  const char* ClassName() const override { return "TbsMDITab"; }

  TbsSkinMDITabsBar* FBar;
  bool FActive = false;
  bool FMouseOver = false;
  TRect FTabRect{};
  TCustomForm* FChild;
};

using TbsMDITabMouseEnterEvent = std::function<void(TObject* Sender, TbsMDITab* MDITab)>;
using TbsMDITabMouseLeaveEvent = TbsMDITabMouseEnterEvent;
using TbsMDITabMouseDownEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, TbsMDITab* MDITab)>;
using TbsMDITabMouseUpEvent = TbsMDITabMouseDownEvent;

class TbsSkinMDITabsBar : public TbsSkinControl {
 public:
  explicit TbsSkinMDITabsBar(TComponent* AOwner);
  ~TbsSkinMDITabsBar() override;
  const char* ClassName() const override { return "TbsSkinMDITabsBar"; }

  void AddTab(TCustomForm* Child);
  void RemoveTab(TCustomForm* Child);
  // Each tab is active when its child is the main form's active MDI child.
  void UpdateActiveTab();
  void ClearTabs();
  // Redraws the tabs of Child on the bar (its caption changed).
  void RepaintChildTabs(TCustomForm* Child);
  void CalcTabRects();
  // The first tab containing (X, Y), edges included; -1 for none.
  int32_t TabAt(int32_t X, int32_t Y) const;
  // Where the dragged tab would go, -1 for nowhere.
  int32_t GetDropIndex() const;
  void UpdateHotTab(int32_t X, int32_t Y);
  void DrawTab(TbsMDITab* Tab, TCanvas* Cnvs);

  int32_t TabCount() const { return int32_t(FTabs.size()); }
  TbsMDITab* Tabs(int32_t Index) const { return FTabs[size_t(Index)].get(); }
  int32_t HotTab() const { return FHotTab; }
  int32_t DragTabIndex() const { return FDragTabIndex; }
  bool DragActive() const { return FDragActive; }

  TbsSkinMDITabKind TabKind() const { return FTabKind; }
  void SetTabKind(TbsSkinMDITabKind Value);
  TbsSkinForm* SkinForm() const { return FSkinForm; }
  void SetSkinForm(TbsSkinForm* Value);
  int32_t DefaultHeight() const { return FDefaultHeight; }
  void SetDefaultHeight(int32_t Value);
  TFont* DefaultFont() const { return FDefaultFont.get(); }
  void SetDefaultFont(TFont* Value);
  bool SupportChildMenus = true;
  bool UseSkinSize = true;
  bool UseSkinFont = true;
  bool MoveTabs = true;
  int32_t DefaultTabWidth = 100;

  TbsMDITabMouseEnterEvent OnTabMouseEnter;
  TbsMDITabMouseLeaveEvent OnTabMouseLeave;
  TbsMDITabMouseDownEvent OnTabMouseDown;
  TbsMDITabMouseUpEvent OnTabMouseUp;

  void GetSkinData() override;
  void ChangeSkinData() override;
  void Dispatch(TMessage& Message) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateControlDefaultImage(TBitmap* B) override;
  void CreateControlSkinImage(TBitmap* B) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

 private:
  bool Described() const { return FSkinIndex != -1; }
  bool TabsTransparent() const;
  void DrawTabs(TCanvas* C);
  void DrawDropMark(TCanvas* C);
  void PaintSkinBackground(TCanvas* C);
  // One tab at its rect on the bar's canvas.
  void RedrawTab(TbsMDITab* Tab);
  // False when the skin has no "resizebutton" to draw with.
  bool DrawButtonTab(TbsMDITab* Tab, TBitmap* B);
  void DrawPlainTab(TbsMDITab* Tab, TBitmap* B);
  void DrawSkinTab(TbsMDITab* Tab, TBitmap* B);
  void DrawTabText(TbsMDITab* Tab, TCanvas* C, TRect R);
  void SetTabFont(TCanvas* C);
  void SetCharset(TCanvas* C);
  void OpenChildMenu(TCustomForm* Child, int32_t X, int32_t Y);
  void RepaintIfTransparent();

  std::vector<std::unique_ptr<TbsMDITab>> FTabs;
  TbsSkinMDITabKind FTabKind = TbsSkinMDITabKind::bstkTab;
  TbsSkinForm* FSkinForm = nullptr;
  int32_t FDefaultHeight = 21;
  std::unique_ptr<TFont> FDefaultFont;
  int32_t FHotTab = -1, FOldHotTab = -1;
  int32_t FDragTabIndex = -1;
  int32_t FDragStartX = 0, FDragShift = 0;
  bool FMousePressed = false, FDragActive = false;

  // The tab description as GetSkinData copied it.
  TBitmap* FPicture = nullptr;
  TRect FTabRectSkin{}, FActiveTabRect{}, FMouseInTabRect{}, FTabsBGRect{};
  int32_t FTabLeftOffset = 0, FTabRightOffset = 0;
  String FFontName;
  TFontStyles FFontStyle;
  int32_t FFontHeight = 0;
  TColor FFontColor = clBlack, FActiveFontColor = clBlack, FMouseInFontColor = clBlack;
  bool FTabStretchEffect = false;
};
