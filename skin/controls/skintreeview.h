// The skinned tree view: colours and font from the skin's "treeview"
// description, no border or native bars of its own; two external skinned
// bars follow its scroll state and scroll it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/vcl/comctrls_treeview.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/controls/skinviewbars.h"

class TbsSkinCustomTreeView : public TCustomTreeView, public IbsSkinAware {
 public:
  explicit TbsSkinCustomTreeView(TComponent* AOwner);
  ~TbsSkinCustomTreeView() override;
  const char* ClassName() const override { return "TbsSkinCustomTreeView"; }

  TbsSkinData* SkinData() const override { return FSkinData; }
  void SetSkinData(TbsSkinData* Value) override;
  void ChangeSkinData() override;
  const String& SkinDataName() const { return FSkinDataName; }
  void SetSkinDataName(const String& Value) { FSkinDataName = Value; }
  int32_t SkinIndex() const { return FIndex; }

  TFont* DefaultFont() const { return FDefaultFont.get(); }
  void SetDefaultFont(TFont* Value) { FDefaultFont->Assign(Value); }
  TColor DefaultColor() const { return FDefaultColor; }
  void SetDefaultColor(TColor Value) { FDefaultColor = Value; }
  bool UseSkinFont() const { return FUseSkinFont; }
  void SetUseSkinFont(bool Value) { FUseSkinFont = Value; }

  // Linking a bar takes over its OnChange and button clicks: they scroll
  // the tree in rows (vertically) or pixels.
  TbsSkinScrollBar* VScrollBar() const { return FBars.V(); }
  void SetVScrollBar(TbsSkinScrollBar* Value) { FBars.SetV(Value); }
  TbsSkinScrollBar* HScrollBar() const { return FBars.H(); }
  void SetHScrollBar(TbsSkinScrollBar* Value) { FBars.SetH(Value); }
  // The bars from the native scroll state.
  void CheckScrollBars();

  void Loaded() override;
  void Dispatch(TMessage& Message) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Change(TTreeNode* Node) override;

 private:
  void CheckVBar(bool& Changed);
  void CheckHBar(bool& Changed);

  TbsSkinData* FSkinData = nullptr;
  String FSkinDataName = "treeview";
  int32_t FIndex = -1;
  std::unique_ptr<TFont> FDefaultFont;
  TColor FDefaultColor = clWindow;
  bool FUseSkinFont = true;
  TbsViewBars FBars;
};
