// The settings file and the convert settings nested in it.
#include "app/settings/settingsstore.h"

#include <exception>
#include <utility>

#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"

// SkinNewNo is taken from the running system's OS version code when the object is built, through
// DefaultSkinNo.
TProgramSettings::TProgramSettings(TComponent* AOwner)
    : TComponent(AOwner), SkinNewNo(DefaultSkinNo(GetOSVersionCode())) {}

// Codes 0 to 5 give skin 5, 6 gives 6, 7 gives 9, and any other code, negative or above 7, gives
// 1; for example code 3 gives 5 and code 8 gives 1.
int32_t DefaultSkinNo(int32_t OSCode) {
  if (OSCode >= 0 && OSCode <= 5) return 5;
  if (OSCode == 6) return 6;
  if (OSCode == 7) return 9;
  return 1;
}

// Built once, on the first call, as a function-local static and returned by reference after that;
// each name here is the key under which its field is streamed, so renaming one leaves that value
// unread in existing files.
const TClassInfo& ProgramSettingsClass() {
  using T = TProgramSettings;
  static const TClassInfo info = TClassBuilder<T>("TProgramSettings")
                                     .String("LastAccessFolder", &T::LastAccessFolder)
                                     .Int("lastX", &T::lastX)
                                     .Int("lastY", &T::lastY)
                                     .Int("lastWidth", &T::lastWidth)
                                     .Int("lastHeight", &T::lastHeight)
                                     .Int("lastScreenWidth", &T::lastScreenWidth)
                                     .Int("lastScreenHeight", &T::lastScreenHeight)
                                     .Bool("WinMaximized", &T::WinMaximized)
                                     .Int("SortNo", &T::SortNo)
                                     .Bool("Maximized", &T::Maximized)
                                     .Int("SkinNo", &T::SkinNo)
                                     .Int("SkinNewNo", &T::SkinNewNo)
                                     .Bool("SkinWinBorder", &T::SkinWinBorder)
                                     .Color("NormalBKColor", &T::NormalBKColor)
                                     .Color("FullBKColor", &T::FullBKColor)
                                     .Int("JPEGQuality", &T::JPEGQuality)
                                     .Bool("BestFitWhenOpen", &T::BestFitWhenOpen)
                                     .String("StartUpFolder", &T::StartUpFolder)
                                     .Int("LeftPanelW", &T::LeftPanelW)
                                     .Int("ImageMainPanelH", &T::ImageMainPanelH)
                                     .Bool("ShowFileName", &T::ShowFileName)
                                     .Bool("SmoothView", &T::SmoothView)
                                     .Int("MagnifierZoom", &T::MagnifierZoom)
                                     .Int("MagnifierSize", &T::MagnifierSize)
                                     .String("ImageViewerPath", &T::ImageViewerPath)
                                     .Bool("FirstTimeInFullScreen", &T::FirstTimeInFullScreen)
                                     .Bool("FirstTimeForSmooth", &T::FirstTimeForSmooth)
                                     .Int("SS_SlideSize", &T::SS_SlideSize)
                                     .Color("SS_BColor", &T::SS_BColor)
                                     .Bool("SS_AutoPlay", &T::SS_AutoPlay)
                                     .Int("SS_DelayTime", &T::SS_DelayTime)
                                     .Bool("SS_RandomPlay", &T::SS_RandomPlay)
                                     .Bool("SS_UseEffects", &T::SS_UseEffects)
                                     .Bool("SS_UseRepeat", &T::SS_UseRepeat)
                                     .Int("DropShadowRadius", &T::DropShadowRadius)
                                     .Int("DropShadowDepth", &T::DropShadowDepth)
                                     .Bool("DropShadowPOS", &T::DropShadowPOS)
                                     .Color("DropShadowBC", &T::DropShadowBC)
                                     .Color("DropShadowSC", &T::DropShadowSC)
                                     .Int("OldPictureSN", &T::OldPictureSN)
                                     .String("PictovalSettings1", &T::PictovalSettings1)
                                     .String("PictovalSettings2", &T::PictovalSettings2)
                                     .String("PictovalSettings3", &T::PictovalSettings3)
                                     .Float("Print_Top", &T::Print_Top)
                                     .Float("Print_Bottem", &T::Print_Bottem)
                                     .Float("Print_Left", &T::Print_Left)
                                     .Float("Print_Right", &T::Print_Right)
                                     .Int("Print_Position", &T::Print_Position)
                                     .Float("Print_GammaCorrection", &T::Print_GammaCorrection)
                                     .Float("Print_CustomedWidth", &T::Print_CustomedWidth)
                                     .Float("Print_CustomedHeight", &T::Print_CustomedHeight)
                                     .Int("Print_Size", &T::Print_Size)
                                     .Int("Print_Unit", &T::Print_Unit)
                                     .String("ExProgramsStringText", &T::ExProgramsStringText)
                                     .Build();
  return info;
}

namespace {

// The component when it is a T; nil otherwise (the component is freed).
template <class T>
std::unique_ptr<T> Downcast(std::unique_ptr<TComponent> Component) {
  // The type is checked before release, so on a mismatch the unique_ptr still owns the component
  // and frees it when it returns nil.
  if (dynamic_cast<T*>(Component.get()) == nullptr) return nullptr;
  return std::unique_ptr<T>(static_cast<T*>(Component.release()));
}

// Opened for reading with other writers denied; an open that throws a std::exception gives nil,
// and ReadProgramSettings already turns unreadable or foreign content into nil.
std::unique_ptr<TProgramSettings> ReadSettingsFile(const String& Path) {
  try {
    TFileStream file(Path, fmOpenRead | fmShareDenyWrite);
    return ReadProgramSettings(file);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The text as a T; T's defaults when it is empty, malformed or of another class.
template <class T>
std::unique_ptr<T> ObjectFromText(const String& Text) {
  // Empty text skips parsing entirely; a parse that throws or yields a component of another class
  // leaves this nil, and both cases end in a freshly built T below.
  std::unique_ptr<T> object;
  if (!Text.empty()) {
    try {
      object = Downcast<T>(std::unique_ptr<TComponent>(TextToComponent(Text)));
    } catch (const std::exception&) {
      // Malformed text gives the defaults below.
    }
  }
  return object ? std::move(object) : std::make_unique<T>();
}

void StoreText(String& Target, TComponent* Object) {
  if (Object == nullptr) return;
  // If ComponentToText throws, the assignment never happens, so Target keeps its previous text
  // rather than a partial one.
  Guarded([&] { Target = ComponentToText(Object); });
}

}  // namespace

// Called at the start of every read, load, save and text store below, so each works whichever of
// them runs first.
void RegisterSettingsClasses() {
  RegisterClass(ProgramSettingsClass());
  RegisterConvertSettingsClasses();
}

String ExecutableFolder() { return ExtractFilePath(GetModuleFileName()); }

// Both folders start as the program folder with a trailing backslash; only the settings folder can
// move, to the app-data subfolder.
TSettingsFolders ChooseSettingsFolder(const String& ProgramFolder) {
  TSettingsFolders folders{AddTrailingBackslash(ProgramFolder), AddTrailingBackslash(ProgramFolder)};
  // A portable marker file in the program folder keeps the settings beside the program, before the
  // OS or app-data folder is looked at.
  if (FastFileExists(folders.ProgramFolder + kPortableMarkerName)) return folders;
  const int32_t os = GetOSVersionCode();
  // OS codes 0 to 4 keep the settings beside the program too.
  if (os >= 0 && os <= 4) return folders;
  const String appData = GetAppDataFolder();
  if (appData.empty() || !DirectoryExists(appData)) return folders;
  const String candidate = AddTrailingBackslash(appData) + kSettingsSubFolder;
  // The folder is checked again after creation rather than assuming success, so a failed
  // ForceDirectories leaves the settings folder at the program folder.
  if (!DirectoryExists(candidate)) ForceDirectories(candidate);
  if (DirectoryExists(candidate)) folders.SettingsFolder = candidate;
  return folders;
}

// The classes must be registered before ReadComponent; a stream that fails to parse or holds
// another class yields nil instead of an exception.
std::unique_ptr<TProgramSettings> ReadProgramSettings(TStream& Stream) {
  RegisterSettingsClasses();
  try {
    return Downcast<TProgramSettings>(std::unique_ptr<TComponent>(ReadComponent(&Stream)));
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::unique_ptr<TProgramSettings> LoadProgramSettings(const TSettingsFolders& Folders) {
  RegisterSettingsClasses();
  std::unique_ptr<TProgramSettings> settings;
  const String inSettings = Folders.SettingsFolder + kSettingsFileName;
  const String inProgram = Folders.ProgramFolder + kSettingsFileName;
  // The settings folder's file wins whenever it exists; the program folder's copy is tried only
  // when that file is absent, not when it exists but cannot be read.
  if (FileExists(inSettings))
    settings = ReadSettingsFile(inSettings);
  else if (FileExists(inProgram))
    settings = ReadSettingsFile(inProgram);
  // Every failure above ends here, so the result is never nil: at worst a default object.
  if (!settings) settings = std::make_unique<TProgramSettings>();
  return settings;
}

void SaveProgramSettings(TProgramSettings& Settings, const String& SettingsFolder) {
  RegisterSettingsClasses();
  // Streamed into memory first: the file is replaced only by a complete one.
  TMemoryStream stream;
  WriteComponent(&stream, &Settings);
  // Unlike loading, nothing here catches an error from SaveToFile, such as an unwritable folder.
  stream.SaveToFile(AddTrailingBackslash(SettingsFolder) + kSettingsFileName);
}

// The three texts nest: the first is the convert settings themselves, the second and third their
// output parameters and advanced options, each falling back to defaults on its own, so one damaged
// text does not lose the others.
TLoadedConvertSettings LoadConvertSettings(const TProgramSettings& Program) {
  RegisterSettingsClasses();
  TLoadedConvertSettings loaded;
  loaded.Settings = ObjectFromText<TPictovalSettings>(Program.PictovalSettings1);
  TPictovalSettings& s = *loaded.Settings;
  s.IOPara = ObjectFromText<TIOParas>(Program.PictovalSettings2);
  s.AdvancedOptions = ObjectFromText<TOptionsInfo>(Program.PictovalSettings3);
  // Saving beside the source is switched off on every load, and when it had been on, the stored
  // output folder is emptied as well.
  if (s.SaveInSameFolder) s.OutputFolder.clear();
  s.SaveInSameFolder = false;
  // Overwrite prompting is forced on at every load, whatever was stored.
  s.AskBeforeOverwrite = true;
  // Only the Z1 preview flags are handed back; the Z0 ones stay in the object.
  loaded.Preview.Z1_100 = s.previewZ1_100;
  loaded.Preview.Z1_Force100 = s.previewZ1_Force100;
  return loaded;
}

// Creates only the pieces that are missing and keeps existing ones, so callers may dereference
// IOPara and AdvancedOptions afterwards.
TPictovalSettings& EnsureConvertSettings(std::unique_ptr<TPictovalSettings>& Settings) {
  if (!Settings) Settings = std::make_unique<TPictovalSettings>();
  if (!Settings->IOPara) Settings->IOPara = std::make_unique<TIOParas>();
  if (!Settings->AdvancedOptions) Settings->AdvancedOptions = std::make_unique<TOptionsInfo>();
  return *Settings;
}

// The inverse of the copy in LoadConvertSettings, but it also writes the two Z0 flags.
void StorePreviewFlags(TPictovalSettings& Settings, const TPreviewFlags& Preview) {
  Settings.previewZ0_100 = Preview.Z0_100;
  Settings.previewZ1_100 = Preview.Z1_100;
  Settings.previewZ0_Force100 = Preview.Z0_Force100;
  Settings.previewZ1_Force100 = Preview.Z1_Force100;
}

// Each text is written from its own object; a nil IOPara or AdvancedOptions leaves its text
// unchanged, through StoreText's null check.
void StoreSettingsTexts(TProgramSettings& Program, TPictovalSettings& Settings) {
  RegisterSettingsClasses();
  StoreText(Program.PictovalSettings1, &Settings);
  StoreText(Program.PictovalSettings2, Settings.IOPara.get());
  StoreText(Program.PictovalSettings3, Settings.AdvancedOptions.get());
}

// An empty path or one that is no longer a folder gives empty text instead of the path.
String LastFolderToStore(const String& ShellListPath) {
  return !ShellListPath.empty() && DirectoryExists(ShellListPath) ? ShellListPath : String();
}
