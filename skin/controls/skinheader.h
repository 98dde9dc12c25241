// The skinned header control: every section painted from the skin's button
// description ("resizebutton" by default) in its normal, hot and pressed
// looks, the strip right of the last section drawn open to the right, and
// a section click that ignores dividers and drags.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/vcl/comctrls_header.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/controls/headerface.h"
#include "skin/engine/data/skindata.h"

// Draws a section's content instead of its text and image; Rect is the
// content rectangle in Cnvs.
using TbsCustomDrawSkinSectionEvent = std::function<void(THeaderControl* HeaderControl, THeaderSection* Section,
                                                         const TRect& Rect, bool Active, bool Pressed, TCanvas* Cnvs)>;

class TbsSkinHeaderControl : public THeaderControl, public IbsSkinAware {
 public:
  explicit TbsSkinHeaderControl(TComponent* AOwner);
  ~TbsSkinHeaderControl() override;
  const char* ClassName() const override { return "TbsSkinHeaderControl"; }

  TbsSkinData* SkinData() const override { return FSkinData; }
  void SetSkinData(TbsSkinData* Value) override;
  void ChangeSkinData() override;
  const String& SkinDataName() const { return FSkinDataName; }
  void SetSkinDataName(const String& Value) { FSkinDataName = Value; }
  int32_t SkinIndex() const { return FFace.Index(); }

  TFont* DefaultFont() const { return FDefaultFont.get(); }
  void SetDefaultFont(TFont* Value);
  int32_t DefaultHeight() const { return FDefaultHeight; }
  void SetDefaultHeight(int32_t Value);
  bool UseSkinFont() const { return FUseSkinFont; }
  void SetUseSkinFont(bool Value) { FUseSkinFont = Value; }
  // The display position of the section under the pointer, -1 for none.
  int32_t HotSectionIndex() const { return FHotSectionIndex; }

  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void WndProc(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;

  TSectionNotifyEvent OnSkinSectionClick;
  TbsCustomDrawSkinSectionEvent OnDrawSkinSection;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateWnd() override;
  void PaintWindow(HDC DC) override;
  void DrawSection(THeaderSection* Section, const TRect& Rect, bool Pressed) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

 private:
  void GetSkinData();
  bool Skinned() const { return FFace.Skinned(); }
  // The height the skin or DefaultHeight fixes; 0 for none.
  int32_t FixedHeight() const;
  int32_t SectionAt(int32_t X) const;
  TRect SectionRect(int32_t Position) const;
  void PaintSection(TCanvas* C, THeaderSection* Section, const TRect& R, bool Active, bool Pressed);
  void CMMouse(TMessage& Message, bool Entered);

  TbsSkinData* FSkinData = nullptr;
  String FSkinDataName = "resizebutton";
  std::unique_ptr<TFont> FDefaultFont;
  bool FUseSkinFont = true;
  int32_t FDefaultHeight = 0;
  bool FInDivider = false;
  bool FDown = false;
  bool FPressedOnDivider = false;
  bool FTrackingActive = false;
  int32_t FHotSectionIndex = -1, FPrevHotSectionIndex = -1;

  TbsHeaderFace FFace;
};
