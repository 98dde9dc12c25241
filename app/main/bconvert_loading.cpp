/*
 * Builds the two main tabs lazily behind a progress gauge, and saves and frees their settings at
 * close. FormActivate arms LoadingTimer; its first tick makes the convert tab, and PagesChange
 * makes the rename tab the first time page 1 is shown. Both loaders keep one order: gauge,
 * MakeTab, settings, folder, PlaceTab, drop target, hidden gauge, FinishLoading, button skin,
 * KeepPagesWhole. Both tabs share FSettings and FPreviewMemory. SaveSettings writes them through
 * StoreTabSettings, and FormDestroy frees the tabs before the settings.
 */
#include <algorithm>

#include "app/main/bconvert.h"
#include "app/main/droptarget.h"
#include "app/main/maintab.h"
#include "app/main/tabregistry.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/files.h"
#include "platform/vcl/timers.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinpagecontrol.h"

// ---- Loading the tabs ------------------------------------------------------------

// The gauge is centred with the first page's size, which the second shares.
void TBatchConvert::ShowGauge(TbsSkinGauge* Gauge) {
  // The form is painted before the gauge is shown over it.
  Repaint();
  // Centred on Page1 with TabSheetLoading's size for either gauge: an 860-wide page and a 300-wide
  // gauge give a Left of 280.
  Gauge->SetLeft(int32_t(Round((Page1->Width() - TabSheetLoading->Width()) / 2.0)));
  Gauge->SetTop(int32_t(Round((Page1->Height() - TabSheetLoading->Height()) / 2.0)));
  Gauge->SetValue(0);
  Gauge->Show();
  Gauge->Repaint();
  // Four steps of 20 ms take the gauge to 40 before the tab is made.
  for (int32_t value : {10, 20, 30, 40}) {
    Sleep(20);
    StepGauge(Gauge, value);
  }
}

// The message loop does not run while a tab is made: each step paints itself.
void TBatchConvert::StepGauge(TbsSkinGauge* Gauge, int32_t Value) {
  Gauge->SetValue(Value);
  Gauge->Repaint();
}

TFrame* TBatchConvert::MakeTab(int32_t PageIndex, TWinControl* Page) {
  TFrame* tab = nullptr;
  // An index with no factory, or a factory that returns null, gives a plain TFrame; MainTabOf then
  // yields null, and each call on the tab is skipped.
  if (TTabFactory factory = FindTabFactory(PageIndex)) Guarded([&] { tab = factory(this, Page); });
  return tab != nullptr ? tab : new TFrame(this);
}

void TBatchConvert::PlaceTab(TFrame* Tab, TWinControl* Page) {
  // The frame gets the page's size before it is given a parent, so it arrives already sized.
  Tab->SetBounds(0, 0, Page->Width(), Page->Height());
  if (IMainTab* t = MainTabOf(Tab)) {
    // Each tab gets the same FPreviewMemory, so the convert and rename tabs share one preview
    // state.
    t->SetMainForm(this);
    t->SetPreviewMemory(FPreviewMemory);
  }
  Tab->SetAlign(TAlign::alClient);
  Tab->SetParent(Page);
}

// Each activation arms the timer again; the Tag check in LoadingTimerTimer keeps the loading work
// to one run.
void TBatchConvert::FormActivate(TObject*) { LoadingTimer->SetInterval(30); }

void TBatchConvert::LoadingTimerTimer(TObject*) {
  // Interval 0 stops further ticks; Tag 1, set below, makes every later tick return at once.
  LoadingTimer->SetInterval(0);
  if (LoadingTimer->Tag() == 1) return;
  // With this FOSCode the form starts fully transparent and becomes opaque only once loading
  // begins.
  if (FOSCode == 7)
    Guarded([&] {
      SetAlphaBlend(false);
      SetAlphaBlendValue(255);
    });
  LoadingTimer->SetTag(1);
  if (FConvertTab == nullptr) LoadConvertTab();
  FLoaded = true;
}

void TBatchConvert::LoadConvertTab() {
  ShowGauge(TabSheetLoading);
  FConvertTab = MakeTab(0, Page1);
  // Settings are loaded after the tab exists, so LoadTabSettings can fill its controls.
  Guarded([&] { LoadTabSettings(); });
  StepGauge(TabSheetLoading, 60);
  // Two steps back to back leave the gauge at 95 when it is hidden.
  StepGauge(TabSheetLoading, 95);
  IMainTab* tab = MainTabOf(FConvertTab);
  Guarded([&] {
    TProgramSettings& ps = *FProgramSettings;
    const String folder = ps.LastAccessFolder;
    // The last folder is reopened only if it is set, on a fixed drive and still present; otherwise
    // it is cleared so it is not stored again.
    if (!folder.empty() && IsFixedDrivePath(folder) && DirectoryExists(folder)) {
      if (tab != nullptr) tab->OpenFolder(folder);
    } else {
      ps.LastAccessFolder = String();
    }
  });
  PlaceTab(FConvertTab, Page1);
  if (tab != nullptr) Guarded([&] { tab->DropFileTarget()->Register(tab->TreeView()); });
  TabSheetLoading->Hide();
  if (tab != nullptr) Guarded([&] { tab->FinishLoading(); });
  // A tab made after a skin was chosen gets the plain-buttons rule here, because
  // ApplyPlainButtonsSkin reaches only tabs that already exist.
  ApplyPlainButtonsSkin(IntToStr(CheckedSkin()));
  // Runs after PlaceTab, once the new tab can report its minimum size.
  KeepPagesWhole();
}

void TBatchConvert::PagesChange(TObject*) {
  if (Pages->ActivePageIndex() == 1 && FRenameTab == nullptr) LoadRenameTab();
}

void TBatchConvert::LoadRenameTab() {
  ShowGauge(TabSheetLoading2);
  FRenameTab = MakeTab(1, Page2);
  IMainTab* tab = MainTabOf(FRenameTab);
  // The rename tab reads the same FSettings; if they were never loaded, its controls keep their
  // own values.
  if (tab != nullptr && FSettings) Guarded([&] { tab->LoadControls(*FSettings); });
  StepGauge(TabSheetLoading2, 60);
  StepGauge(TabSheetLoading2, 95);
  // The rename tab opens the folder the convert tab is showing.
  if (IMainTab* convert = MainTabOf(FConvertTab); tab != nullptr && convert != nullptr)
    Guarded([&] {
      const String folder = convert->ShellListPath();
      if (!folder.empty() && DirectoryExists(folder)) tab->OpenFolder(folder);
    });
  PlaceTab(FRenameTab, Page2);
  if (tab != nullptr) Guarded([&] { tab->DropFileTarget()->Register(tab->TreeView()); });
  TabSheetLoading2->Hide();
  if (tab != nullptr) Guarded([&] { tab->FinishLoading(); });
  ApplyPlainButtonsSkin(IntToStr(CheckedSkin()));
  KeepPagesWhole();
}

// ---- The tab settings ------------------------------------------------------------

void TBatchConvert::LoadTabSettings() {
  TLoadedConvertSettings loaded = LoadConvertSettings(*FProgramSettings);
  FSettings = std::move(loaded.Settings);
  // Only the conversion preview's two zoom flags are read back; the viewer's start at their
  // defaults on each run, although all four are written.
  FPreviewMemory.Conversion.At100 = loaded.Preview.Z1_100;
  FPreviewMemory.Conversion.Force100 = loaded.Preview.Z1_Force100;
  if (IMainTab* tab = MainTabOf(FConvertTab)) tab->LoadControls(*FSettings);
}

void TBatchConvert::StoreTabSettings() {
  TPictovalSettings& s = EnsureConvertSettings(FSettings);
  const TPreviewMemory& m = FPreviewMemory;
  // Flag order: viewer At100, conversion At100, viewer Force100, conversion Force100.
  StorePreviewFlags(s, TPreviewFlags{m.Viewer.At100, m.Conversion.At100, m.Viewer.Force100, m.Conversion.Force100});
  if (IMainTab* tab = MainTabOf(FConvertTab)) tab->StoreControls(s);
  if (IMainTab* tab = MainTabOf(FRenameTab)) Guarded([&] { tab->StoreControls(s); });
  StoreSettingsTexts(*FProgramSettings, s);
  Guarded([&] {
    // Without a tab that knows its folder the stored one stays.
    IMainTab* tab = MainTabOf(Pages->ActivePageIndex() == 1 ? FRenameTab : FConvertTab);
    if (tab != nullptr) FProgramSettings->LastAccessFolder = LastFolderToStore(tab->ShellListPath());
  });
  SaveProgramSettings(*FProgramSettings, FSettingsFolder);
}

// ---- Closing -----------------------------------------------------------------------

void TBatchConvert::SaveSettings() {
  // Bounds are recorded before the guarded block, so they are stored even without live tab
  // settings.
  StoreWindowBounds();
  Guarded([&] {
    StoreSkinChoice();
    // Without the live settings there is nothing newer than the stored texts.
    if (FSettings)
      StoreTabSettings();
    else
      SaveProgramSettings(*FProgramSettings, FSettingsFolder);
  });
}

// The settings objects stay until FormDestroy: the tabs' handlers still
// write to them while the window goes.
void TBatchConvert::FormClose(TObject*, TCloseAction&) {
  // Saves while the tabs still exist, then revokes their drop targets, hides the window and ends
  // the application; the tabs are freed later, in FormDestroy.
  SaveSettings();
  for (TFrame* t : {FConvertTab, FRenameTab})
    if (IMainTab* tab = MainTabOf(t)) Guarded([&] { tab->DropFileTarget()->Revoke(); });
  Guarded([&] { Hide(); });
  Application->Terminate();
}

void TBatchConvert::FormDestroy(TObject*) {
  Guarded([&] { delete FConvertTab; });
  // Nulling after each delete makes later MainTabOf calls skip the freed tab.
  FConvertTab = nullptr;
  Guarded([&] { delete FRenameTab; });
  FRenameTab = nullptr;
  // The settings are freed last, after both tabs.
  FSettings.reset();
}
