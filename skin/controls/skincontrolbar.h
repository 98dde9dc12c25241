// The two band containers in the skin's "controlbar" look: the control bar
// (children in draggable bands, each framed with a grabber at its left) and
// the cool bar (the rebar window, whose grips, images and texts the control
// paints itself). Both take a skinned background and, with SkinBevel, a
// skinned frame in the non-client area.
#pragma once

#include <cstdint>

#include "platform/vcl/comctrls_bars.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/engine/data/skincontroldata.h"
#include "skin/engine/data/skindata.h"

// The description both bars read, with the frame, background, band frame
// and grip compositions they share.
class TbsBandBarLook {
 public:
  // Looks the description up again; a missing one (or one of another kind)
  // leaves the bar unskinned.
  void Read(TbsSkinData* SkinData, const String& Name);
  bool Skinned() const { return FIndex != -1; }
  int32_t Index() const { return FIndex; }
  const TbsDataSkinControlBar& Description() const { return FD; }
  TBitmap* Picture() const { return FPicture; }

  // The non-client messages both bars answer alike once skinned
  // (WM_NCCALCSIZE, WM_NCPAINT, WM_SKIN_PAINTFRAME); false leaves Message to
  // the bar's inherited handling.
  bool FrameMessage(TWinControl* Bar, bool SkinBevel, TMessage& Message) const;
  // After a resize: the frame repainted, and children that show the
  // background told of a stretched one.
  void Resized(TWinControl* Bar, bool SkinBevel) const;
  // The frame of a W x H window into DC (window coordinates), its client
  // area left alone.
  void PaintFrame(HDC DC, int32_t W, int32_t H) const;
  // Covers Area with the background picture or the description's client part.
  void PaintBackground(TCanvas* C, const TRect& Area) const;
  // The frame round a control bar's band (grabber strip at its left).
  void PaintBandFrame(TCanvas* C, const TRect& Band) const;
  // A cool bar band's grip in Strip: the grip pictures when the skin has
  // both, else two raised double lines in the skin's button colours.
  void PaintGrip(TCanvas* C, const TRect& Strip, bool Vertical) const;

 private:
  void CalcClientRect(TRect& R) const;

  TbsSkinData* FSkinData = nullptr;
  int32_t FIndex = -1;
  TbsDataSkinControlBar FD{""};
  TBitmap* FPicture = nullptr;
  TBitmap* FBGPicture = nullptr;
};

class TbsSkinControlBar : public TCustomControlBar, public IbsSkinAware {
 public:
  explicit TbsSkinControlBar(TComponent* AOwner);
  const char* ClassName() const override { return "TbsSkinControlBar"; }

  TbsSkinData* SkinData() const override { return FSkinData; }
  void SetSkinData(TbsSkinData* Value) override;
  void ChangeSkinData() override;
  const String& SkinDataName() const { return FSkinDataName; }
  void SetSkinDataName(const String& Value) { FSkinDataName = Value; }
  int32_t SkinIndex() const { return FLook.Index(); }
  bool SkinBevel() const { return FSkinBevel; }
  void SetSkinBevel(bool Value);

  void Dispatch(TMessage& Message) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void PaintControlFrame(TCanvas* Canvas, TControl* AControl, const TRect& ARect) override;

 private:
  bool Skinned() const { return FLook.Skinned(); }
  void GetSkinData() { FLook.Read(FSkinData, FSkinDataName); }
  void WMEraseBkgnd(TMessage& Message);
  void WMSize(TMessage& Message);

  bool FSkinBevel = false;
  TbsSkinData* FSkinData = nullptr;
  String FSkinDataName = "controlbar";
  TbsBandBarLook FLook;
};

class TbsSkinCoolBar : public TCoolBar, public IbsSkinAware {
 public:
  explicit TbsSkinCoolBar(TComponent* AOwner);
  const char* ClassName() const override { return "TbsSkinCoolBar"; }

  TbsSkinData* SkinData() const override { return FSkinData; }
  void SetSkinData(TbsSkinData* Value) override;
  void ChangeSkinData() override;
  const String& SkinDataName() const { return FSkinDataName; }
  void SetSkinDataName(const String& Value) { FSkinDataName = Value; }
  int32_t SkinIndex() const { return FLook.Index(); }
  bool SkinBevel() const { return FSkinBevel; }
  void SetSkinBevel(bool Value);

  void Dispatch(TMessage& Message) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateParams(TCreateParams& Params) override;
  void AlignControls(TControl* AControl, TRect& Rect) override;

 private:
  bool Skinned() const { return FLook.Skinned(); }
  void GetSkinData() { FLook.Read(FSkinData, FSkinDataName); }
  // The header before band Index's control: what the rebar left for grip,
  // image and text.
  int32_t HeaderSize(int32_t Index);
  bool BandHasGrip(int32_t Index) const;
  void PaintBands(TCanvas* C);
  void PaintBand(TCanvas* C, int32_t Index);
  void WMEraseBkgnd(TMessage& Message);
  void WMPaint(TMessage& Message);
  void WMSize(TMessage& Message);

  bool FSkinBevel = true;
  TbsSkinData* FSkinData = nullptr;
  String FSkinDataName = "controlbar";
  TbsBandBarLook FLook;
};
