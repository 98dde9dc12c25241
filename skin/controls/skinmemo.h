// The skinned memos: multi-line edits coloured from the skin's "memo"
// description, without native border or scroll bars on screen. Each keeps
// two external skinned scroll bars in step with its own scroll state and
// shows the skinned context menu. TbsSkinMemo also draws a skinned frame,
// can show the skin picture behind its text and enforces its own read-only
// flag; TbsSkinMemo2 only takes colours and font.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/vcl/stdctrls.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/controls/editmenu.h"
#include "skin/controls/scrollbar.h"
#include "skin/engine/data/skindata.h"

class TbsDataSkinMemoControl;

// What both memos share: description copy, bars, colours by focus and
// pointer, disabled text, context menu.
class TbsSkinMemoBase : public TMemo, public IbsSkinAware {
 public:
  explicit TbsSkinMemoBase(TComponent* AOwner);
  ~TbsSkinMemoBase() override;

  TbsSkinData* SkinData() const override { return FSkinData; }
  void SetSkinData(TbsSkinData* Value) override;
  const String& SkinDataName() const { return FSkinDataName; }
  void SetSkinDataName(const String& Value) { FSkinDataName = Value; }
  int32_t SkinIndex() const { return FIndex; }

  TFont* DefaultFont() const { return FDefaultFont.get(); }
  void SetDefaultFont(TFont* Value) { FDefaultFont->Assign(Value); }
  bool UseSkinFont() const { return FUseSkinFont; }
  void SetUseSkinFont(bool Value) { FUseSkinFont = Value; }
  bool UseSkinFontColor() const { return FUseSkinFontColor; }
  void SetUseSkinFontColor(bool Value) { FUseSkinFontColor = Value; }

  // Linking a bar takes over its OnChange: it scrolls the memo.
  TbsSkinScrollBar* VScrollBar() const { return FVScrollBar; }
  void SetVScrollBar(TbsSkinScrollBar* Value);
  TbsSkinScrollBar* HScrollBar() const { return FHScrollBar; }
  void SetHScrollBar(TbsSkinScrollBar* Value);
  // The linked bars from the native scroll state: enabled with its range,
  // page and position while the page is smaller than the range, else
  // zeros and disabled.
  void SyncScrollBars();

  // The context menu of the last request, or nullptr.
  TbsSkinPopupMenu* EditMenu() const { return FMenus.Menu(); }
  bool MouseInside() const { return FMouseInside; }

  void Dispatch(TMessage& Message) override;

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Change() override;
  // Reads the description into the copies; FIndex -1 without one.
  void GetSkinData();
  // Font and colours from the description (or DefaultFont), charset, bars.
  void ApplySkinFont();
  // The look while the pointer is over the memo or it has the focus.
  virtual void SetActiveLook(bool Active);
  // The memo's own read-only flag, for the context menu.
  virtual bool MenuReadOnly() { return TMemo::ReadOnly(); }
  // Where the disabled memo draws its lines.
  virtual TRect DisabledTextRect();
  TColor DisabledFontColor() const;
  void PaintDisabledText(HDC DC);
  // Inherited handling, then the bars.
  void InheritedAndSync(TMessage& Message);

  TbsSkinData* FSkinData = nullptr;
  String FSkinDataName = "memo";
  int32_t FIndex = -1;
  TBitmap* FPicture = nullptr;
  std::unique_ptr<TFont> FDefaultFont;
  bool FUseSkinFont = true, FUseSkinFontColor = true;
  bool FMouseInside = false;
  bool FLButtonDown = false;
  // The copy of the "memo" description.
  TRect FSkinRect, FActiveSkinRect, FSkinClientRect;
  TPoint FLTPoint, FRTPoint, FLBPoint, FRBPoint;
  String FSkinFontName = "Arial";
  TFontStyles FSkinFontStyle;
  int32_t FSkinFontHeight = 14;
  TColor FFontColor = 0, FActiveFontColor = 0, FBGColor = 0, FActiveBGColor = 0;
  bool FLeftStretch = false, FTopStretch = false, FRightStretch = false, FBottomStretch = false;
  bool FStretchEffect = false;
  TbsStretchType FStretchType = TbsStretchType::stFull;

 private:
  void LinkBar(TbsSkinScrollBar*& Field, TbsSkinScrollBar* Value, uint32_t ScrollMsg);
  void SyncBar(TbsSkinScrollBar* Bar, int32_t Kind);
  void ScrollToBar(uint32_t ScrollMsg, int32_t Position);
  void WMMouseWheel(TMessage& Message);
  void WMPaint(TMessage& Message);
  void WMFocus(TMessage& Message, bool Gained);
  void CMMouse(TMessage& Message, bool Entered);
  void CMEnabledChanged(TMessage& Message);
  void WMContextMenu(TMessage& Message);
  void MouseButton(TMessage& Message, bool Down);
  void MouseMoved(TMessage& Message);

  TbsSkinScrollBar* FVScrollBar = nullptr;
  TbsSkinScrollBar* FHScrollBar = nullptr;
  TbsEditMenuHolder FMenus;
};

class TbsSkinMemo : public TbsSkinMemoBase {
 public:
  explicit TbsSkinMemo(TComponent* AOwner);
  const char* ClassName() const override { return "TbsSkinMemo"; }

  void ChangeSkinData() override;
  void Invalidate() override;
  void Dispatch(TMessage& Message) override;

  // Text drawn transparently over the skin picture; re-creates the window.
  bool BitMapBG() const { return FBitMapBG; }
  void SetBitMapBG(bool Value);
  // The memo's own read-only flag (the native style stays off): editing
  // keys, clipboard changes and undo are refused, copying works.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // The rectangle last given to the edit for its text.
  const TRect& TextRect() const { return FTextRect; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void SetActiveLook(bool Active) override;
  bool MenuReadOnly() override { return FReadOnly; }
  TRect DisabledTextRect() override { return FTextRect; }

 private:
  // ---- Read-only guards and colours (skinmemo.cpp) ----
  bool Refuses(const TMessage& Message) const;
  // The memo paints the background behind its text itself (the picture or
  // the frame), and the edit draws its text over it.
  bool OwnBackground() const { return FBitMapBG || BorderStyle() == TBorderStyle::bsSingle; }
  void CNCtlColor(TMessage& Message);
  // ---- Background, frame, text rectangle (skinmemo_paint.cpp) ----
  void WMEraseBkgnd(TMessage& Message);
  void PaintBackground(TCanvas* C);
  void PaintPlainFrame(TCanvas* C);
  void PaintSkinFrame(TCanvas* C);
  TRect SkinFrameClient();
  bool ActiveLook();
  void SetTextRect();

  bool FBitMapBG = true;
  bool FReadOnly = false;
  TRect FTextRect;
};

class TbsSkinMemo2 : public TbsSkinMemoBase {
 public:
  explicit TbsSkinMemo2(TComponent* AOwner) : TbsSkinMemoBase(AOwner) {}
  const char* ClassName() const override { return "TbsSkinMemo2"; }

  void ChangeSkinData() override;

 protected:
  TRect DisabledTextRect() override;
};
