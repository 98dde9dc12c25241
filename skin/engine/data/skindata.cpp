/*
 * Holds the skin in force and loads a new one in two steps. StageSkin inflates a container and
 * reads its layout and all its ini sections into a TbsStagedSkin without touching the skin data;
 * only after that succeeds does InstallSkin clear the old skin and move the staged contents in.
 * Each stage of the switch is announced to the forms through SendSkinMessage, which stops as soon
 * as a handler has freed this skin. Free notifications clear the references to the container and
 * to the string data when those components go away.
 */
#include "skin/engine/data/skindata.h"

#include "platform/gui/windows.h"
#include "platform/rtl/inifiles.h"
#include "platform/vcl/forms.h"
#include "skin/engine/data/skinini.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/data/skinzlib.h"

namespace {

template <class List>
int32_t IndexOfSection(const List& Descriptions, const String& Name) {
  // A linear search that returns the first exact match, and -1 when the list is empty.
  for (size_t i = 0; i < Descriptions.size(); ++i)
    if (Descriptions[i]->SectionName == Name) return static_cast<int32_t>(i);
  return -1;
}

void SendToForm(TCustomForm* Form, uint32_t Msg, WPARAM SkinData) {
  // The wParam carries the sending skin data and the lParam a fixed marker constant.
  SendMessage(Form->Handle(), Msg, SkinData, bsSkinMessageLParam);
}

}  // namespace

// ---- Contents -------------------------------------------------------------------

TbsSkinContents::TbsSkinContents() : ActivePictureNames(std::make_unique<TStringList>()) {}

void ReadSkinContents(const String& IniText, TbsSkinContents& Contents) {
  // The empty file name means the ini is filled only from IniText below.
  TMemIniFile ini("");
  ini.SetText(IniText);
  Contents.SkinName = ini.ReadString("VERSION", "skinname", "");
  Contents.SkinAuthor = ini.ReadString("VERSION", "skinauthor", "");
  Contents.AuthorEmail = ini.ReadString("VERSION", "authoremail", "");
  Contents.AuthorURL = ini.ReadString("VERSION", "authorurl", "");
  Contents.SkinComments = ini.ReadString("VERSION", "skincomments", "");
  Contents.MainPictureName = ini.ReadString("PICTURES", "picture", "");
  Contents.InactivePictureName = ini.ReadString("PICTURES", "inactivepicture", "");
  Contents.MaskPictureName = ini.ReadString("PICTURES", "mask", "");
  ReadIniStrings(&ini, "PICTURES", "activepictures", Contents.ActivePictureNames.get());
  // FORMINFO is read after PICTURES because it needs to know whether a mask picture is named.
  Contents.FormInfo.LoadFromIni(&ini, !Contents.MaskPictureName.empty());
  Contents.PopupWindowData.LoadFromIni(&ini);
  Contents.HintWindowData.LoadFromIni(&ini);
  Contents.SkinColors.LoadFromIni(&ini);
  LoadSkinObjects(&ini, Contents.SkinObjects);
  LoadSkinControls(&ini, Contents.ControlDescriptions);
}

// Only Staged is written, so a false return or an escaping error leaves the skin in force as it
// was; contents are read only when the layout has been read.
bool StageSkin(TbsCompressedStoredSkin* Container, TbsStagedSkin& Staged) {
  TMemoryStream data;
  Container->DecompressToStream(&data);
  if (!ReadSkinLayout(&data, Staged.Layout)) return false;
  ReadSkinContents(Staged.Layout.IniText, Staged.Contents);
  return true;
}

// ---- TbsSkinData ----------------------------------------------------------------

TbsSkinData::TbsSkinData(TComponent* AOwner)
    : TComponent(AOwner),
      MainPicture(std::make_unique<TBitmap>()),
      InactivePicture(std::make_unique<TBitmap>()),
      MaskPicture(std::make_unique<TBitmap>()) {}

TbsSkinData::~TbsSkinData() {
  // Empty is set before the lists are cleared, and no messages are sent here.
  Empty = true;
  ClearLists();
}

void TbsSkinData::SetReference(TComponent* Old, TComponent* New) {
  // Assigning the same component keeps its registration; otherwise the old one stops notifying and
  // the new one will notify when it is freed.
  if (Old == New) return;
  if (Old != nullptr) Old->RemoveFreeNotification(this);
  if (New != nullptr) New->FreeNotification(this);
}

void TbsSkinData::SetSkinnableForm(bool Value) {
  if (FSkinnableForm == Value) return;
  FSkinnableForm = Value;
  if (!ComponentState().Contains(TComponentStateItem::csLoading)) SendSkinMessage(WM_SKIN_SKINNABLECHANGED);
}

void TbsSkinData::SetCompressedStoredSkin(TbsCompressedStoredSkin* Value) {
  SetReference(FCompressedStoredSkin, Value);
  // The load runs even when Value is the container already stored, so assigning it again reloads
  // the skin.
  FCompressedStoredSkin = Value;
  if (Value != nullptr) LoadCompressedStoredSkin(Value);
}

void TbsSkinData::SetResourceStrData(TbsResourceStrData* Value) {
  SetReference(FResourceStrData, Value);
  FResourceStrData = Value;
  SendSkinMessage(WM_SKIN_RESSTRCHANGED);
}

void TbsSkinData::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Only removals matter: a freed container or string data is dropped so that no dangling pointer
  // is kept.
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FCompressedStoredSkin) FCompressedStoredSkin = nullptr;
  if (AComponent == FResourceStrData) FResourceStrData = nullptr;
}

int32_t TbsSkinData::GetIndex(const String& Name) const { return IndexOfSection(SkinObjects, Name); }

int32_t TbsSkinData::GetControlIndex(const String& Name) const { return IndexOfSection(ControlDescriptions, Name); }

bool TbsSkinData::SendSkinMessage(uint32_t Msg) {
  // A handler may free a form, or this skin: the list is taken first and
  // re-checked, and nothing goes on once the skin went.
  auto* ownerForm = dynamic_cast<TCustomForm*>(Owner());
  // The owner goes first, and it is skipped in the screen loop so that it does not hear the
  // message twice.
  std::vector<TComponentRef<TCustomForm>> forms;
  if (ownerForm != nullptr) forms.emplace_back(ownerForm);
  for (int32_t i = 0; Screen != nullptr && i < Screen->FormCount(); ++i)
    if (Screen->Forms(i) != ownerForm) forms.emplace_back(Screen->Forms(i));
  const auto self = reinterpret_cast<WPARAM>(this);
  for (const TComponentRef<TCustomForm>& form : forms)
    if (form && !Survives([&] { SendToForm(form.Get(), Msg, self); })) return false;
  return true;
}

void TbsSkinData::ClearLists() {
  SkinObjects.clear();
  ControlDescriptions.clear();
  ActivePictures.clear();
  // The window picture indexes point into the active pictures that were just cleared, so they are
  // reset to -1.
  PopupWindowData.WindowPictureIndex = -1;
  HintWindowData.WindowPictureIndex = -1;
  ActivePictureNames->Clear();
  SkinColors.SetDefault();
}

void TbsSkinData::ClearAll() {
  ClearLists();
  MainPicture->Assign(nullptr);
  InactivePicture->Assign(nullptr);
  MaskPicture->Assign(nullptr);
  MainPictureName.clear();
  MaskPictureName.clear();
  Empty = true;
}

bool TbsSkinData::LoadCompressedStoredSkin(TbsCompressedStoredSkin* Container) {
  // A null or empty container answers false before anything is read.
  if (Container == nullptr || Container->IsEmpty()) return false;
  TbsStagedSkin staged;
  // Errors from staging escape from here, before InstallSkin runs, so no message is sent and
  // nothing is changed.
  if (!StageSkin(Container, staged)) return false;
  InstallSkin(staged);
  return true;
}

void TbsSkinData::InstallSkin(TbsStagedSkin& Staged) {
  Empty = true;
  // Both flags are set before WM_SKIN_BEFORECHANGE, so the handlers see a switch in progress and
  // no usable skin.
  SkinChanging = true;
  // A handler may have freed this skin; then nothing more may be done with it.
  if (!SendSkinMessage(WM_SKIN_BEFORECHANGE)) return;
  ClearAll();
  // Only the contents base is replaced by moving; the three pictures are copied into their
  // existing bitmap objects, so those objects stay the same for the skin data's life.
  static_cast<TbsSkinContents&>(*this) = std::move(Staged.Contents);
  MainPicture->Assign(Staged.Layout.MainPicture.get());
  InactivePicture->Assign(Staged.Layout.InactivePicture.get());
  MaskPicture->Assign(Staged.Layout.MaskPicture.get());
  ActivePictures = std::move(Staged.Layout.ActivePictures);
  // Empty is cleared before WM_SKIN_CHANGE, so the forms that handle it already see the new skin.
  Empty = false;
  if (!SendSkinMessage(WM_SKIN_CHANGE)) return;
  SkinChanging = false;
  SendSkinMessage(WM_SKIN_AFTERCHANGE);
}
