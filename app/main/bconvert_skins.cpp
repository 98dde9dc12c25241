#include <cstring>

#include "app/main/bconvert.h"
#include "app/main/maintab.h"
#include "app/main/mainresources.h"
#include "app/settings/guarded.h"
#include "platform/rtl/resources.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/menus.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/data/storedskin.h"

namespace {

// One ".skn" resource: version, size, then the compressed data.
bool ReadStoredSkin(const EmbeddedResource& Res, TMemoryStream& Packed) {
  if (Res.Size < 8) return false;
  int32_t version = 0, size = 0;
  std::memcpy(&version, Res.Data, 4);
  std::memcpy(&size, Res.Data + 4, 4);
  if (version > bsSkinDataVersion || size <= 0 || size_t(size) > Res.Size - 8) return false;
  Packed.Clear();
  Packed.WriteBuffer(Res.Data + 8, size);
  Packed.SetPosition(0);
  return true;
}

// The skin to select for a menu number text: "2" .. "10", else 1.
int32_t SkinNumber(const String& Number) {
  for (int32_t n = 2; n <= 10; ++n)
    if (Number == IntToStr(n)) return n;
  return 1;
}

}  // namespace

// Each slot reads its own resource; a slot without one stays empty and
// selecting it keeps the skin in force.
void TBatchConvert::LoadStoredSkins() {
  InitMainSkins();
  for (int32_t i = 1; i <= 10; ++i)
    if (const EmbeddedResource* res = FindEmbeddedResource((IntToStr(i) + ".skn").c_str()))
      ReadStoredSkin(*res, *Skins[i - 1]->PackedData());
}

void TBatchConvert::SelectSkin(const String& Number) {
  for (TMenuItem* item : SkinMenus) item->SetChecked(false);
  const int32_t n = SkinNumber(Number);
  SkinMenus[n - 1]->SetChecked(true);
  // The pages read the number as they follow the skin below.
  if (FProgramSettings) FProgramSettings->SkinNewNo = n;
  bsSkinData1->SetCompressedStoredSkin(Skins[n - 1]);
  SkinWinBorder->SetChecked(FProgramSettings->SkinWinBorder);
  ApplyPlainButtonsSkin(Number);
  KeepPagesWhole();
}

// One skin draws the rename buttons badly: they are shown plain with it.
void TBatchConvert::ApplyPlainButtonsSkin(const String& Number) {
  TbsSkinData* skin = Number == "4" ? nullptr : bsSkinData1;
  for (TFrame* tab : {FConvertTab, FRenameTab})
    if (IMainTab* t = MainTabOf(tab)) Guarded([&] { t->SetPlainButtonsSkin(skin); });
}

void TBatchConvert::SkinMenu1Click(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (item == nullptr) return;
  SelectSkin(IntToStr(int32_t(item->Tag())));
  SaveSettings();
}

int32_t TBatchConvert::CheckedSkin() const {
  for (int32_t i = 10; i >= 2; --i)
    if (SkinMenus[i - 1]->Checked()) return i;
  return 1;
}

void TBatchConvert::StoreSkinChoice() {
  FProgramSettings->SkinNewNo = CheckedSkin();
  FProgramSettings->SkinNo = FProgramSettings->SkinNewNo;
}

void TBatchConvert::SkinWinBorderClick(TObject*) { ToggleSkinWinBorder(); }

// The new frame mode needs a restart; closing stores it, and the message
// says the user starts the program again.
void TBatchConvert::ToggleSkinWinBorder() {
  Guarded([&] {
    if (FConvertTab == nullptr) return;
    FProgramSettings->SkinWinBorder = !FProgramSettings->SkinWinBorder;
    if (IMainTab* t = MainTabOf(FConvertTab))
      t->ShowInformation("The program closes now to keep this change; start it again to see it.");
    Close();
  });
}
