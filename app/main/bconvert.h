// The main window: skin data shared by every window, the program settings and
// the live convert settings, the two work tabs behind loading gauges, the
// menus, the window placement kept between runs, and the restore request of
// a second start. The tabs come from factories their libraries register
// (tabregistry.h) and answer the window through IMainTab (maintab.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/main/mainservices.h"
#include "app/main/previewmemory.h"
#include "app/settings/settingsstore.h"
#include "platform/vcl/forms.h"

class TbsCompressedStoredSkin;
class TbsSkinData;
class TbsSkinForm;
class TbsSkinGauge;
class TbsSkinPageControl;
class TbsSkinStatusBar;
class TbsSkinStatusPanel;
class TbsSkinTabSheet;
class TFrame;
class TbsSkinMainMenu;
class TbsSkinMainMenuBar;
class TMenuItem;
class TTimer;
class IMainTab;

inline constexpr const char* kMainWindowClassName = "CorvanePictovalMainForm";
inline constexpr const char* kMainCaption = "Corvane Pictoval 2.9";
inline constexpr const char* kHelpFileName = "CVPictovalHelp.chm";
inline constexpr const char* kHomePage = "https://www.corvane.example/pictoval";

// Opens the help file at a topic (empty: its start page).
using THelpLauncher = std::function<void(const String& HelpFile, const String& Topic)>;

class TBatchConvert : public TForm, public IMainServices {
 public:
  explicit TBatchConvert(TComponent* AOwner);
  ~TBatchConvert() override;
  const char* ClassName() const override { return "TBatchConvert"; }
  using IMainServices::SetClientSize;
  using TForm::SetClientSize;

  // ---- Components -----------------------------------------------------------
  TbsSkinForm* bsSkinForm1 = nullptr;
  TbsSkinData* bsSkinData1 = nullptr;
  TbsCompressedStoredSkin* Skins[10] = {};  // Skin1 .. Skin10
  TbsSkinMainMenu* bsSkinMainMenu1 = nullptr;
  TbsSkinMainMenuBar* bsSkinMainMenuBar1 = nullptr;
  TMenuItem* d1 = nullptr;
  TMenuItem* SkinWinBorder = nullptr;
  TMenuItem* SkinMenus[10] = {};  // SkinMenu1 .. SkinMenu10
  TMenuItem* Help2 = nullptr;
  TMenuItem* LicenseAgreement1 = nullptr;
  TMenuItem* HomePage1 = nullptr;
  TMenuItem* About1 = nullptr;
  TbsSkinPageControl* Pages = nullptr;
  TbsSkinTabSheet* Page1 = nullptr;
  TbsSkinTabSheet* Page2 = nullptr;
  TbsSkinGauge* TabSheetLoading = nullptr;
  TbsSkinGauge* TabSheetLoading2 = nullptr;
  TbsSkinStatusBar* bsSkinStatusBar1 = nullptr;
  TbsSkinStatusPanel* CompanyLink = nullptr;
  TbsSkinStatusPanel* FileplayingText = nullptr;
  TTimer* LoadingTimer = nullptr;

  bool IsLoaded() const { return FLoaded; }
  int32_t OSCode() const { return FOSCode; }
  const String& ProgramFolder() const override { return FProgramFolder; }
  const String& SettingsFolder() const override { return FSettingsFolder; }
  TProgramSettings& ProgramSettings() const override { return *FProgramSettings; }
  TPictovalSettings* Settings() const override { return FSettings.get(); }
  TFrame* ConvertTab() const override { return FConvertTab; }
  TFrame* RenameTab() const override { return FRenameTab; }
  TbsSkinData* SkinData() const override { return bsSkinData1; }
  int32_t ActivePageIndex() const override;

  // ---- Services of the other windows -------------------------------------------
  // Centres Form on the main window's monitor, 12.5 pixels above the middle.
  void CenterOnMainMonitor(TCustomForm* Form);
  static TDateTime ReadExifDate(const String& Path);
  static TDateTime GetPictureDate(const String& Path);
  // Clears the hover state of the panel's speed buttons once the mouse has
  // left its first Height rows.
  static void ClearPanelButtonHover(TWinControl* Panel, int32_t Height);
  // The help file of the program folder at Topic; when it is missing the
  // user is told so.
  void ShowHelp(const String& Topic);
  // Replaces how help is opened (tests); an empty launcher restores the shell's.
  static void SetHelpLauncher(THelpLauncher Launcher);

  // ---- Window routines ---------------------------------------------------------
  void SelectSkin(const String& Number);
  void StoreSkinChoice();
  void ToggleSkinWinBorder();
  void RestoreWindowBounds();
  // The window never gets smaller than its pages need (their size plus the
  // frame, menu, tabs and status bar of the skin in force).
  void KeepPagesWhole();
  void LoadCursors() override;
  void RestoreAndActivate();
  void LoadTabSettings();
  void StoreTabSettings();
  // Writes the settings file as a close would: the user confirmed a change (a
  // dialog's OK, a skin chosen, a run started), which a crash or a kill later
  // must not lose. Before the convert tab is loaded its stored settings stay
  // as they are. Failures are reported through Guarded.
  void SaveSettings();

  // ---- Events ------------------------------------------------------------------
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void LoadingTimerTimer(TObject* Sender);
  void PagesChange(TObject* Sender);
  void SkinMenu1Click(TObject* Sender);
  void SkinWinBorderClick(TObject* Sender);
  void Help2Click(TObject* Sender);
  void LicenseAgreement1Click(TObject* Sender);
  void HomePage1Click(TObject* Sender);
  void About1Click(TObject* Sender);
  void CompanyLinkClick(TObject* Sender);
  void d1Click(TObject* Sender);
  void bsSkinForm1SkinMenuClose(TObject* Sender);

  void Dispatch(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  // Rolled up, the window is its caption: the pages' minimum height waits
  // for the roll-down.
  void ConstrainedResize(int32_t& MinWidth, int32_t& MinHeight, int32_t& MaxWidth, int32_t& MaxHeight) override;

 private:
  void BuildComponents();
  void BuildMenus();
  void BuildMenuBar();
  void BuildPages();
  void BuildStatusBar();
  void BindEvents();
  void LoadStoredSkins();
  void WMRestoreInstance(TMessage& Message);
  // The window's placement into the program settings.
  void StoreWindowBounds();
  void ShowGauge(TbsSkinGauge* Gauge);
  void StepGauge(TbsSkinGauge* Gauge, int32_t Value);
  void LoadConvertTab();
  void LoadRenameTab();
  // The tab made by the page's factory, or an empty frame.
  TFrame* MakeTab(int32_t PageIndex, TWinControl* Page);
  void PlaceTab(TFrame* Tab, TWinControl* Page);
  void ApplyPlainButtonsSkin(const String& Number);
  // The number of the ticked skin item, 1 when none of 2..10 is ticked.
  int32_t CheckedSkin() const;

  int32_t FOSCode = 0;
  String FProgramFolder;
  String FSettingsFolder;
  TFrame* FRenameTab = nullptr;
  TFrame* FConvertTab = nullptr;
  std::unique_ptr<TPictovalSettings> FSettings;
  std::unique_ptr<TProgramSettings> FProgramSettings;
  bool FLoaded = false;
  // Handed to the tabs; its zoom choices go with the settings.
  TPreviewMemory FPreviewMemory;
};

// The tab's IMainTab, or nullptr for a frame without one.
IMainTab* MainTabOf(TFrame* Tab);
// The main window while it exists.
TBatchConvert* MainWindow();
// Application.OnException: drops the exception without a box and reports it
// to the Guarded hook, so nothing vanishes unseen.
void IgnoreApplicationException(TObject* Sender, const Exception& E);
