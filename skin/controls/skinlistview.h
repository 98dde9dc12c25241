// The skinned list view: colours and font from the skin's "listview"
// description, no border or native bars of its own; two external skinned
// bars follow its scroll state by view style and scroll it. Its column
// header stays the list's own window, subclassed so that it paints its
// sections from the skin's button description.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/vcl/comctrls_listview.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/controls/headerface.h"
#include "skin/controls/skinviewbars.h"

// Draws a column's header content instead of its caption and image.
using TbsDrawSkinColumnEvent =
    std::function<void(TCustomListView* ListView, TListColumn* Column, const TRect& Rect, bool Pressed, TCanvas* Cnvs)>;

class TbsSkinCustomListView : public TCustomListView, public IbsSkinAware {
 public:
  explicit TbsSkinCustomListView(TComponent* AOwner);
  ~TbsSkinCustomListView() override;
  const char* ClassName() const override { return "TbsSkinCustomListView"; }

  TbsSkinData* SkinData() const override { return FSkinData; }
  void SetSkinData(TbsSkinData* Value) override;
  void ChangeSkinData() override;
  const String& SkinDataName() const { return FSkinDataName; }
  void SetSkinDataName(const String& Value) { FSkinDataName = Value; }
  const String& HeaderSkinDataName() const { return FHeaderSkinDataName; }
  void SetHeaderSkinDataName(const String& Value) { FHeaderSkinDataName = Value; }
  int32_t SkinIndex() const { return FIndex; }

  TFont* DefaultFont() const { return FDefaultFont.get(); }
  void SetDefaultFont(TFont* Value) { FDefaultFont->Assign(Value); }
  TColor DefaultColor() const { return FDefaultColor; }
  void SetDefaultColor(TColor Value) { FDefaultColor = Value; }
  bool UseSkinFont() const { return FUseSkinFont; }
  void SetUseSkinFont(bool Value) { FUseSkinFont = Value; }

  // Linking a bar takes over its OnChange and button clicks: they scroll
  // the list in its own units.
  TbsSkinScrollBar* VScrollBar() const { return FBars.V(); }
  void SetVScrollBar(TbsSkinScrollBar* Value) { FBars.SetV(Value); }
  TbsSkinScrollBar* HScrollBar() const { return FBars.H(); }
  void SetHScrollBar(TbsSkinScrollBar* Value) { FBars.SetH(Value); }
  // The bars from the native scroll state, by view style.
  void CheckScrollBars();

  // The subclassed header window, nullptr for none; the column pressed in
  // it, -1 for none.
  HWND HookedHeader() const { return FHeaderWnd; }
  int32_t PressedSection() const { return FSectionDown ? FPressedSection : -1; }

  void Loaded() override;
  void WndProc(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;

  TbsDrawSkinColumnEvent OnDrawSkinSection;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;

 private:
  // ---- Bars (skinlistview.cpp) ----
  void CheckIconBars(bool& Changed);
  void CheckListBars(bool& Changed);
  void CheckReportBars(bool& Changed);
  bool CheckPixelBar(TbsSkinScrollBar* Bar, int32_t Kind, int32_t Page);
  int32_t FirstItemHeight();
  // ---- Header (skinlistview_header.cpp) ----
  void ParentNotify(const TMessage& Message);
  void HookHeader(HWND Header);
  void UnhookHeader();
  void HeaderWndProc(TMessage& Message);
  void HeaderPress(const TMessage& Message, bool Down);
  void PaintHeader(HDC DC);
  void PaintColumn(TCanvas* C, int32_t Index, const TRect& R, bool Pressed);

  TbsSkinData* FSkinData = nullptr;
  String FSkinDataName = "listview";
  String FHeaderSkinDataName = "resizebutton";
  int32_t FIndex = -1;
  std::unique_ptr<TFont> FDefaultFont;
  TColor FDefaultColor = clWindow;
  bool FUseSkinFont = true;
  TbsViewBars FBars;
  HWND FHeaderWnd = nullptr;
  WNDPROC FHeaderInstance = nullptr;
  WNDPROC FOldHeaderProc = nullptr;
  int32_t FPressedSection = -1;
  bool FSectionDown = false;
  TbsHeaderFace FHeaderFace{TbsHeaderFace::TFit::Section};
};
