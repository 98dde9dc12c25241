// The specimen window: a form built in code that holds one of each skinned
// control at the application's designed sizes (edits, combos and spin edits
// 21 pixels high), the skinned menu bar with its "Change skin" menu, tool,
// status and page bars. Skins are looked at and probed through it.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/strings.h"
#include "platform/vcl/forms.h"

class TbsSkinData;
class TbsSkinForm;
class TbsSkinMainMenuBar;
class TbsSkinPageControl;
class TMenuItem;

class TSpecimenForm : public TForm {
 public:
  // SkinNames: the captions of the "Change skin" radio items, skin 1 first.
  TSpecimenForm(TComponent* AOwner, const std::vector<String>& SkinNames);
  const char* ClassName() const override { return "TSpecimenForm"; }

  // Gives every skinned part the skin (nullptr: the default look).
  void SetSkin(TbsSkinData* Skin);
  // Marks the radio item of skin N (1-based) as the chosen one.
  void CheckSkinItem(int32_t N);

  TbsSkinForm* SkinForm() const { return FSkinForm; }
  TbsSkinMainMenuBar* MenuBar() const { return FMenuBar; }
  TbsSkinPageControl* Pages() const { return FPages; }
  const std::vector<TMenuItem*>& SkinItems() const { return FSkinItems; }
  // The controls in the order they were made, bars and containers included.
  const std::vector<TControl*>& Parts() const { return FParts; }

  // Called with N (1-based) when skin N is chosen from the menu.
  std::function<void(int32_t N)> OnSkinChosen;

 private:
  template <typename T>
  T* Make(TWinControl* Parent, int32_t X, int32_t Y, int32_t W, int32_t H);
  void BuildMenus(const std::vector<String>& SkinNames);
  void BuildBars();
  void BuildFirstSheet(TWinControl* Sheet);
  void BuildSecondSheet(TWinControl* Sheet);
  void BuildSide(TWinControl* Parent);

  TbsSkinForm* FSkinForm = nullptr;
  TbsSkinMainMenuBar* FMenuBar = nullptr;
  TbsSkinPageControl* FPages = nullptr;
  std::vector<TMenuItem*> FSkinItems;
  std::vector<TControl*> FParts;
};

// The captions of the ten stored skins, as the application's skin menu has them.
const std::vector<String>& StoredSkinCaptions();
