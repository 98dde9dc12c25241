// The skinned rich edit: with SkinSupport, colours and font from the skin's
// "richedit" description; the skin's charset always. No border or native
// bars on screen; two external skinned bars follow its scroll state,
// disabled while the edit has nothing to scroll.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/vcl/comctrls_richedit.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/controls/skinviewbars.h"

class TbsSkinRichEdit : public TCustomRichEdit, public IbsSkinAware {
 public:
  explicit TbsSkinRichEdit(TComponent* AOwner);
  ~TbsSkinRichEdit() override;
  const char* ClassName() const override { return "TbsSkinRichEdit"; }

  TbsSkinData* SkinData() const override { return FSkinData; }
  void SetSkinData(TbsSkinData* Value) override;
  void ChangeSkinData() override;
  const String& SkinDataName() const { return FSkinDataName; }
  void SetSkinDataName(const String& Value) { FSkinDataName = Value; }
  int32_t SkinIndex() const { return FIndex; }
  bool SkinSupport() const { return FSkinSupport; }
  void SetSkinSupport(bool Value) { FSkinSupport = Value; }

  TFont* DefaultFont() const { return FDefaultFont.get(); }
  void SetDefaultFont(TFont* Value);
  TColor DefaultColor() const { return FDefaultColor; }
  void SetDefaultColor(TColor Value);

  // Linking a bar takes over its OnChange and button clicks: they scroll
  // the edit.
  TbsSkinScrollBar* VScrollBar() const { return FBars.V(); }
  void SetVScrollBar(TbsSkinScrollBar* Value) { FBars.SetV(Value); }
  TbsSkinScrollBar* HScrollBar() const { return FBars.H(); }
  void SetHScrollBar(TbsSkinScrollBar* Value) { FBars.SetH(Value, false); }
  // The bars from the native scroll state: disabled where the edit reports
  // its bar invisible, else enabled with its range, page and position.
  void UpdateScrollBars();

  void Loaded() override;
  void Dispatch(TMessage& Message) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateParams(TCreateParams& Params) override;
  void Change() override;

 private:
  void UpdateBar(TbsSkinScrollBar* Bar, int32_t ObjectId, int32_t Kind);
  bool Unskinned() const { return FIndex == -1 && FSkinSupport; }

  bool FSkinSupport = false;
  TbsSkinData* FSkinData = nullptr;
  String FSkinDataName = "richedit";
  int32_t FIndex = -1;
  std::unique_ptr<TFont> FDefaultFont;
  TColor FDefaultColor = clWindow;
  TbsViewBars FBars;
};
