// The skinned push button of every skinned dialog: state images from a
// button description (normal, active, down, disabled), a hover morph and a
// focus animation, default and cancel keys with modal results, toggle
// groups, auto-repeat, and a picture beside the caption.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/vcl/forms.h"
#include "skin/engine/controlbase/glyphlayout.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/controls/buttonparts.h"

class TbsSkinButton : public TbsSkinCustomControl {
 public:
  explicit TbsSkinButton(TComponent* AOwner);
  ~TbsSkinButton() override;
  const char* ClassName() const override { return "TbsSkinButton"; }

  bool Down() const { return FState.Down; }
  // Sets the state and repaints; a grouped button going down releases the
  // others of its group unless AllowAllUp. Fires no event.
  void SetDown(bool Value);
  int32_t GroupIndex() const { return FState.GroupIndex; }
  // A grouped button cannot take the focus.
  void SetGroupIndex(int32_t Value);
  bool AllowAllUp() const { return FState.AllowAllUp; }
  void SetAllowAllUp(bool Value) { FState.AllowAllUp = Value; }
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  bool CanFocused() const { return FCanFocused; }
  void SetCanFocused(bool Value);
  bool RepeatMode() const { return FState.RepeatMode; }
  void SetRepeatMode(bool Value) { FState.RepeatMode = Value; }
  int32_t RepeatInterval() const { return FState.RepeatInterval; }
  void SetRepeatInterval(int32_t Value) { FState.RepeatInterval = Value; }
  bool UseSkinSize() const { return FUseSkinSize; }
  void SetUseSkinSize(bool Value) { FUseSkinSize = Value; }
  bool UseSkinFontColor() const { return FUseSkinFontColor; }
  void SetUseSkinFontColor(bool Value) { FUseSkinFontColor = Value; }
  TBitmap* Glyph() const { return FGlyph.Glyph(); }
  void SetGlyph(TBitmap* Value) { FGlyph.SetGlyph(Value); }
  TbsNumGlyphs NumGlyphs() const { return FGlyph.NumGlyphs(); }
  void SetNumGlyphs(TbsNumGlyphs Value) { FGlyph.SetNumGlyphs(Value); }
  int32_t Margin() const { return FGlyph.Margin(); }
  void SetMargin(int32_t Value) { FGlyph.SetMargin(Value); }
  int32_t Spacing() const { return FGlyph.Spacing(); }
  void SetSpacing(int32_t Value) { FGlyph.SetSpacing(Value); }
  TbsButtonLayout Layout() const { return FGlyph.Layout(); }
  void SetLayout(TbsButtonLayout Value) { FGlyph.SetLayout(Value); }
  TCustomImageList* ImageList() const { return FGlyph.ImageList(); }
  void SetImageList(TCustomImageList* Value) { FGlyph.SetImageList(Value); }
  int32_t ImageIndex() const { return FGlyph.ImageIndex(); }
  void SetImageIndex(int32_t Value) { FGlyph.SetImageIndex(Value); }

  // The state the look follows.
  double MorphPos() const { return FState.MorphPos; }
  bool ActiveDefault() const { return FActiveDefault; }
  bool PointerInside() const { return FState.PointerInside; }
  int32_t AnimateFrame() const { return FState.AnimateFrame(); }

  void GetSkinData() override;
  void ChangeSkinData() override;
  void CalcSize(int32_t& AWidth, int32_t& AHeight) override;
  // The least width at which the caption (without a picture) stands on one
  // line, in the font and within the frame of the look the button has now.
  int32_t OneLineWidth();
  // Passed on only without a linked action, which ButtonClick runs.
  void Click() override;
  // The button's click: the form's modal result, then OnClick or the action.
  virtual void ButtonClick();
  void WndProc(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;

  // This class's own click event (the platform's Click does not fire it).
  TNotifyEvent OnClick;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateWnd() override;
  void Paint() override;
  void CreateControlDefaultImage(TBitmap* B) override;
  void CreateControlSkinImage(TBitmap*) override {}
  virtual void CreateButtonImage(TBitmap* B, const TRect& R, bool ADown, bool AMouseIn);
  void ActionChange(TObject* Sender, bool CheckDefaults) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

 private:
  bool IsFocused() { return Focused() && FCanFocused; }
  bool MorphingActive() const { return FSkinIndex != -1 && FLook.Morphing && SkinEffectsOn(FSkinData); }
  // The down image shows: grouped, under the mouse, or focused and not held.
  bool ShowsDown() {
    return FState.Down && (FState.GroupIndex != 0 || FState.PointerInside || (IsFocused() && !FPressedByMouse));
  }
  void UpdateLook();
  void MorphTick();
  void StartAnimation(bool Forward);
  void PaintState();
  void DrawFace(TCanvas* C, const TRect& Area, bool ADown, bool AMouseIn, bool Shifted);
  // Whether the mouse is over the button in screen terms (X, Y of a mouse event).
  bool Over(int32_t X, int32_t Y) { return PtInRect(ClientRect(), TPoint{X, Y}); }

  void WMEraseBkgnd(TMessage& Message);
  void WMSetFocus(TMessage& Message);
  void WMKillFocus(TMessage& Message);
  void CMDialogKey(TMessage& Message);
  void CMDialogChar(TMessage& Message);
  void CMFocusChanged(TMessage& Message);
  void CMEnabledChanged(TMessage& Message);
  void CMTextChanged(TMessage& Message);
  void CMMouseEnter(TMessage& Message);
  void CMMouseLeave(TMessage& Message);
  // The window procedure's own part; true when the message is dropped.
  bool PreviewMessage(TMessage& Message);

  bool FUseSkinFontColor = true;
  bool FUseSkinSize = true;
  bool FActiveDefault = false;
  bool FDefault = false;
  bool FCancel = false;
  TModalResult FModalResult = 0;
  bool FCanFocused = true;
  bool FPressedByMouse = false;
  TbsButtonGlyph FGlyph{this, -1, [this] { Repaint(); }};

  TbsButtonLook FLook;
  TbsButtonState FState{[this](bool Value) { SetDown(Value); }, [this] { ButtonClick(); }, [this] { Repaint(); },
                        [this] { MorphTick(); }};
};
