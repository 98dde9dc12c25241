/*
 * Builds the main window in code: skin data, ten stored skins, menus, a status bar, and two pages,
 * each with a hidden loading gauge. The building runs first, then BindEvents attaches every
 * handler. A file-scope pointer makes the one live window reachable through MainWindow and
 * MainServices, and the destructor clears that pointer only while it still points at this window.
 * Most user actions run inside Guarded, so failures are reported, and IgnoreApplicationException
 * sends application-level exceptions to the same report. Help goes through a replaceable launcher
 * and falls back to the desktop opener.
 */
#include "app/main/bconvert.h"

#include <utility>

#include "app/main/aboutwindow.h"
#include "app/main/desktopopen.h"
#include "app/main/instanceguard.h"
#include "app/main/mainresources.h"
#include "app/main/maintab.h"
#include "app/settings/picturedate.h"
#include "app/main/xphint.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/shellapi/shellapi.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"
#include "skin/controls/skinframedlabel.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinspeedbutton.h"
#include "skin/controls/skinstatusbar.h"
#include "skin/engine/data/resstrdata.h"
#include "skin/engine/data/storedskin.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/menus/skinmainmenubar.h"

namespace {

// The constructor sets this pointer, and only the destructor of the same window clears it.
TBatchConvert* gMainWindow = nullptr;

THelpLauncher& HelpLauncher() {
  // A function-local static, made on first use; it stays empty until SetHelpLauncher assigns it,
  // and ShowHelp tests that to choose the shell.
  static THelpLauncher launcher;
  return launcher;
}

// There is no help viewer that takes a topic here: the help file goes to the
// desktop's handler for it.
void OpenHelpWithShell(const String& HelpFile, const String& /*Topic*/) { OpenWithDesktop(HelpFile); }

// SkinMenus[i] takes caption i, so menu item i+1 shows entry i; the count of 10 matches Skins and
// SkinMenus.
constexpr const char* kSkinCaptions[10] = {"Corona",
                                           "MacX",
                                           "MacX_II",
                                           "WinAqua",
                                           "Windows Classic",
                                           "Windows XP",
                                           "Windows XP (Green)",
                                           "Windows XP (Silver)",
                                           "Windows Vista / Windows 7",
                                           "Windows Dark"};

}  // namespace

TBatchConvert* MainWindow() { return gMainWindow; }

IMainServices* MainServices() { return gMainWindow; }

// Null for any frame that does not implement IMainTab, and for a null Tab.
IMainTab* MainTabOf(TFrame* Tab) { return dynamic_cast<IMainTab*>(Tab); }

namespace {
// Carries a caught exception's class name to Guarded's report.
class EReported : public Exception {
 public:
  // Both the message and the class name are taken from E, so the report names E's own class rather
  // than EReported.
  EReported(const Exception& E) : Exception(E.Message()), FClassName(E.ClassName()) {}
  const char* ClassName() const override { return FClassName.c_str(); }

 private:
  String FClassName;
};
}  // namespace

void IgnoreApplicationException(TObject*, const Exception& E) {
  // Guarded's hook is the one place swallowed exceptions are reported.
  try {
    // Throwing and catching at once makes the copy the current exception, which
    // ReportCurrentException reads; catch (...) lets nothing escape.
    throw EReported(E);
  } catch (...) {
    ReportCurrentException();
  }
}

TBatchConvert::TBatchConvert(TComponent* AOwner) : TForm(AOwner) {
  // The pointer is set before building, so MainWindow returns this window from here on.
  gMainWindow = this;
  // Whatever the program hands to the desktop's opener, the user hears of it
  // when the opener fails.
  SetShellLaunchFailedHandler(ReportFailedLaunch);
  SetCaption(kMainCaption);
  Font()->SetName("Arial");
  Font()->SetSize(8);
  SetKeyPreview(true);
  SetClientSize(TPoint{772, 446});
  // Building must come before binding: BindEvents dereferences the timer, pages, menu items,
  // status panel and skin form that the build creates.
  BuildComponents();
  BindEvents();
  AfterConstruction();
}

TBatchConvert::~TBatchConvert() {
  // The tabs go before the settings they write to; the base destructor
  // would run OnDestroy only after this object's members are gone.
  OnDestroy = nullptr;
  // FormDestroy still runs once, here, because OnDestroy was cleared just before.
  FormDestroy(this);
  if (gMainWindow != this) return;
  gMainWindow = nullptr;
  // The failure handler goes with the window that installed it.
  SetShellLaunchFailedHandler(nullptr);
}

void TBatchConvert::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  Params.WinClassName = kMainWindowClassName;
}

// ---- Building ---------------------------------------------------------------------

void TBatchConvert::BuildComponents() {
  bsSkinData1 = new TbsSkinData(this);
  bsSkinData1->SetName("bsSkinData1");
  // Both start off; FormCreate turns border skinning on when the settings ask for it.
  bsSkinData1->SetSkinnableForm(false);
  bsSkinData1->SetEnableSkinEffects(false);
  // The skin library's texts, with the buttons of the questions worded as
  // the program's own texts are.
  auto* texts = new TbsResourceStrData(this);
  texts->SetName("bsResourceStrData1");
  // The keys name entries of the skin library's string table; only these two captions are
  // replaced.
  texts->ResStrings()->SetValue("MSG_BTN_NOTOALL", "N&o to All");
  texts->ResStrings()->SetValue("MSG_BTN_YESTOALL", "Yes to &All");
  bsSkinData1->SetResourceStrData(texts);
  // Makes ten stored skins, each reading skin.ini out of its own compressed file; for example, i =
  // 2 gives Skin3 with 3.skn.
  for (int32_t i = 0; i < 10; ++i) {
    Skins[i] = new TbsCompressedStoredSkin(this);
    Skins[i]->SetName("Skin" + IntToStr(i + 1));
    Skins[i]->SetFileName("skin.ini");
    Skins[i]->SetCompressedFileName(IntToStr(i + 1) + ".skn");
  }
  // Loading happens only after all ten exist.
  LoadStoredSkins();
  bsSkinForm1 = new TbsSkinForm(this);
  bsSkinForm1->SetName("bsSkinForm1");
  bsSkinForm1->SetBorderIcons(TbsBorderIcons{TbsBorderIcon::biSystemMenu, TbsBorderIcon::biMinimize,
                                             TbsBorderIcon::biMaximize, TbsBorderIcon::biRollUp});
  bsSkinForm1->SetSkinData(bsSkinData1);
  BuildMenus();
  BuildStatusBar();
  BuildPages();
  LoadingTimer = new TTimer(this);
  LoadingTimer->SetName("LoadingTimer");
  // The interval is 0 here; the OnTimer handler comes from BindEvents.
  LoadingTimer->SetInterval(0);
}

// An empty Name leaves the item unnamed. Items are appended to Parent in call order, so the order
// of calls is the order of the menu, and Owner frees them.
TMenuItem* NewMenuItem(TComponent* Owner, TMenuItem* Parent, const String& Name, const String& Caption,
                       int32_t Tag = 0) {
  auto* item = new TMenuItem(Owner);
  if (!Name.empty()) item->SetName(Name);
  item->SetCaption(Caption);
  item->SetTag(Tag);
  Parent->Add(item);
  return item;
}

// Names, tags and captions are all set here; BindEvents attaches the handlers.
void TBatchConvert::BuildMenus() {
  bsSkinMainMenu1 = new TbsSkinMainMenu(this);
  bsSkinMainMenu1->SetName("bsSkinMainMenu1");
  bsSkinMainMenu1->SetSkinData(bsSkinData1);
  TMenuItem* file = NewMenuItem(this, bsSkinMainMenu1->Items(), "File1", "&File");
  d1 = NewMenuItem(this, file, "d1", "E&xit");
  TMenuItem* settings = NewMenuItem(this, bsSkinMainMenu1->Items(), "Settings1", "&Settings");
  TMenuItem* skins = NewMenuItem(this, settings, "ChangeSkin1", "Change &skin");
  SkinWinBorder = NewMenuItem(this, skins, "SkinWinBorder", "Use the skin for the window &border");
  NewMenuItem(this, skins, "N1", "-");
  for (int32_t i = 0; i < 10; ++i) {
    // The Tag holds the skin number 1..10; it is the only thing that tells the items apart, since
    // all ten share one click handler.
    SkinMenus[i] = NewMenuItem(this, skins, "SkinMenu" + IntToStr(i + 1), kSkinCaptions[i], i + 1);
    SkinMenus[i]->SetRadioItem(true);
  }
  TMenuItem* help = NewMenuItem(this, bsSkinMainMenu1->Items(), "Help1", "&Help");
  Help2 = NewMenuItem(this, help, "Help2", "&Help");
  // F1 is also caught through KeyPreview in FormKeyDown.
  Help2->SetShortCut(ShortCut(VK_F1, TShiftState()));
  LicenseAgreement1 = NewMenuItem(this, help, "LicenseAgreement1", "&License agreement");
  HomePage1 = NewMenuItem(this, help, "HomePage1", "Home &page");
  NewMenuItem(this, help, "N2", "-");
  About1 = NewMenuItem(this, help, "About1", "&About...");
  BuildMenuBar();
}

// The skinned bar shows the main menu; the form keeps no platform menu.
void TBatchConvert::BuildMenuBar() {
  bsSkinMainMenuBar1 = new TbsSkinMainMenuBar(this);
  bsSkinMainMenuBar1->SetName("bsSkinMainMenuBar1");
  bsSkinMainMenuBar1->SetParent(this);
  bsSkinMainMenuBar1->SetAlign(TAlign::alTop);
  bsSkinMainMenuBar1->SetSkinForm(bsSkinForm1);
  bsSkinMainMenuBar1->DefItemFont()->SetName("Tahoma");
  bsSkinMainMenuBar1->SetSkinData(bsSkinData1);
  // The main menu is attached after the skin data and skin form are set.
  bsSkinMainMenuBar1->SetMainMenu(bsSkinMainMenu1);
  bsSkinForm1->SetMainMenuBar(bsSkinMainMenuBar1);
}

void TBatchConvert::BuildStatusBar() {
  bsSkinStatusBar1 = new TbsSkinStatusBar(this);
  bsSkinStatusBar1->SetName("bsSkinStatusBar1");
  bsSkinStatusBar1->SetParent(this);
  bsSkinStatusBar1->SetAlign(TAlign::alBottom);
  bsSkinStatusBar1->SetSkinData(bsSkinData1);
  CompanyLink = new TbsSkinStatusPanel(this);
  CompanyLink->SetName("CompanyLink");
  CompanyLink->SetParent(bsSkinStatusBar1);
  CompanyLink->SetAlign(TAlign::alLeft);
  // The link panel is fixed at 160 pixels on the left, and FileplayingText fills the rest; a click
  // on the link opens About.
  CompanyLink->SetWidth(160);
  CompanyLink->SetCursor(crHandPoint);
  CompanyLink->SetCaption("www.corvane.example");
  CompanyLink->SetSkinData(bsSkinData1);
  FileplayingText = new TbsSkinStatusPanel(this);
  FileplayingText->SetName("FileplayingText");
  FileplayingText->SetParent(bsSkinStatusBar1);
  FileplayingText->SetAlign(TAlign::alClient);
  FileplayingText->SetCaption("");
  FileplayingText->SetSkinData(bsSkinData1);
}

void TBatchConvert::BuildPages() {
  Pages = new TbsSkinPageControl(this);
  Pages->SetName("Pages");
  Pages->SetParent(this);
  Pages->SetAlign(TAlign::alClient);
  Pages->SetSkinData(bsSkinData1);
  const char* captions[2] = {"Batch Convert", "Batch Rename"};
  TbsSkinTabSheet* sheets[2] = {};
  TbsSkinGauge* gauges[2] = {};
  // Each of the two sheets gets a hidden 385 x 25 gauge at its top left, with range 0..100
  // starting at 0; sheet 0 names its gauge TabSheetLoading, sheet 1 TabSheetLoading2.
  for (int32_t i = 0; i < 2; ++i) {
    sheets[i] = new TbsSkinTabSheet(this);
    sheets[i]->SetName("Page" + IntToStr(i + 1));
    sheets[i]->SetPageControl(Pages);
    sheets[i]->SetCaption(captions[i]);
    gauges[i] = new TbsSkinGauge(this);
    gauges[i]->SetName(i == 0 ? "TabSheetLoading" : "TabSheetLoading2");
    gauges[i]->SetParent(sheets[i]);
    gauges[i]->SetUseSkinSize(false);
    gauges[i]->SetBounds(0, 0, 385, 25);
    gauges[i]->SetMinValue(0);
    gauges[i]->SetMaxValue(100);
    gauges[i]->SetValue(0);
    gauges[i]->SetProgressText("Loading, please wait...");
    gauges[i]->SetShowProgressText(true);
    gauges[i]->SetShowPercent(false);
    gauges[i]->SetVisible(false);
    gauges[i]->SetSkinData(bsSkinData1);
  }
  Page1 = sheets[0];
  Page2 = sheets[1];
  TabSheetLoading = gauges[0];
  TabSheetLoading2 = gauges[1];
  Pages->SetActivePageIndex(0);
}

// Returns 0 while Pages does not exist yet.
int32_t TBatchConvert::ActivePageIndex() const { return Pages != nullptr ? Pages->ActivePageIndex() : 0; }

// Tags and captions are in place before any handler is bound.
void TBatchConvert::BindEvents() {
  OnCreate = [this](TObject* S) { FormCreate(S); };
  OnShow = [this](TObject* S) { FormShow(S); };
  OnActivate = [this](TObject* S) { FormActivate(S); };
  OnClose = [this](TObject* S, TCloseAction& A) { FormClose(S, A); };
  OnDestroy = [this](TObject* S) { FormDestroy(S); };
  OnKeyDown = [this](TObject* S, uint16_t& K, TShiftState Sh) { FormKeyDown(S, K, Sh); };
  LoadingTimer->SetOnTimer([this](TObject* S) { LoadingTimerTimer(S); });
  Pages->OnChange = [this](TObject* S) { PagesChange(S); };
  // All ten skin items go to one handler.
  for (TMenuItem* item : SkinMenus) item->OnClick = [this](TObject* S) { SkinMenu1Click(S); };
  SkinWinBorder->OnClick = [this](TObject* S) { SkinWinBorderClick(S); };
  Help2->OnClick = [this](TObject* S) { Help2Click(S); };
  LicenseAgreement1->OnClick = [this](TObject* S) { LicenseAgreement1Click(S); };
  HomePage1->OnClick = [this](TObject* S) { HomePage1Click(S); };
  About1->OnClick = [this](TObject* S) { About1Click(S); };
  d1->OnClick = [this](TObject* S) { d1Click(S); };
  CompanyLink->OnClick = [this](TObject* S) { CompanyLinkClick(S); };
  bsSkinForm1->OnSkinMenuClose = [this](TObject* S) { bsSkinForm1SkinMenuClose(S); };
  // A roll-up or roll-down runs the minimum-size check again.
  bsSkinForm1->OnChangeRollUpState = [this](TObject*) { KeepPagesWhole(); };
}

// ---- Creation and messages ------------------------------------------------------

void TBatchConvert::FormCreate(TObject*) {
  // Until FLoaded turns true, WMRestoreInstance ignores restore requests.
  FLoaded = false;
  // The decimal separator is forced to '.' for the whole program, whatever the locale.
  FormatSettings().DecimalSeparator = '.';
  Application->SetHintWindowClass([](TComponent* Owner) -> THintWindow* { return new TXPHintWindow(Owner); });
  Application->SetHintHidePause(60000);
  Application->SetTitle(Caption());
  FOSCode = GetOSVersionCode();
  // Only when FOSCode is 7 does the window start with alpha 0, that is fully transparent.
  if (FOSCode == 7)
    Guarded([&] {
      SetAlphaBlendValue(0);
      SetAlphaBlend(true);
    });
  // The program and settings folders both come from the executable's folder.
  const TSettingsFolders folders = ChooseSettingsFolder(ExecutableFolder());
  FProgramFolder = folders.ProgramFolder;
  FSettingsFolder = folders.SettingsFolder;
  FProgramSettings = LoadProgramSettings(folders);
  TProgramSettings& ps = *FProgramSettings;
  // Border skinning is only touched when the setting differs from the current state.
  if (ps.SkinWinBorder != bsSkinData1->SkinnableForm())
    Guarded([&] { bsSkinData1->SetSkinnableForm(ps.SkinWinBorder); });
  // SkinNo takes SkinNewNo as it is; only the number passed to SelectSkin is checked.
  ps.SkinNo = ps.SkinNewNo;
  // Any number outside 1..10 falls back to 1; for example, 0 or 11 selects "1".
  const int32_t n = ps.SkinNewNo >= 1 && ps.SkinNewNo <= 10 ? ps.SkinNewNo : 1;
  SelectSkin(IntToStr(n));
}

void TBatchConvert::Dispatch(TMessage& Message) {
  // Only the restore message is handled here; every other message goes to the base class.
  switch (Message.Msg) {
    case WM_RESTOREINSTANCE: WMRestoreInstance(Message); return;
    default: TForm::Dispatch(Message);
  }
}

void TBatchConvert::WMRestoreInstance(TMessage&) {
  if (FLoaded) RestoreAndActivate();
}

// The application has no window of its own: the main window is the one
// restored and raised.
void TBatchConvert::RestoreAndActivate() {
  Guarded([&] {
    // The window is restored only when it has a handle and is minimized; a rolled-up window is
    // rolled down, and the foreground is forced last.
    if (HandleAllocated() && IsIconic(Handle())) Application->Restore();
    Application->BringToFront();
    if (bsSkinForm1->RolledUp()) bsSkinForm1->SetRollUpState(false);
    ForceForegroundWindow(Handle());
  });
}

void TBatchConvert::FormShow(TObject*) {
  // The placement is restored before the cursors are loaded.
  RestoreWindowBounds();
  LoadCursors();
}

void TBatchConvert::LoadCursors() {
  struct TCursorName {
    const char* Resource;
    int32_t Number;
  };
  // Two entries share the resource "crMyManifier", so numbers 1226 and 1227 get the same cursor.
  static const TCursorName kCursors[] = {{"crMyOpenHand", 1225}, {"crMyCloseHand", 1782}, {"crMyManifier", 1226},
                                         {"crMyManifier", 1227}, {"crMyCross", 1780},     {"crMyZoom", 1228}};
  InitMainResources();
  for (const TCursorName& c : kCursors)
    if (HCURSOR cursor = LoadCursor(nullptr, c.Resource)) Screen->SetCursors(c.Number, cursor);
}

void TBatchConvert::FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState) {
  // Only F1 is acted on here, and Key is not cleared.
  if (Key == VK_F1) Help2Click(Sender);
}

void TBatchConvert::d1Click(TObject*) { Close(); }

void TBatchConvert::bsSkinForm1SkinMenuClose(TObject*) {
  // The bar's items are refreshed after the skin's menu closes.
  Guarded([&] { bsSkinMainMenuBar1->UpdateItems(); });
}

// ---- Help and About --------------------------------------------------------------

void TBatchConvert::SetHelpLauncher(THelpLauncher Launcher) { HelpLauncher() = std::move(Launcher); }

// Without the help file the shell has nothing to open, so the user is told:
// a menu item that did nothing would look broken.
void TBatchConvert::ShowHelp(const String& Topic) {
  Guarded([&] {
    const String file = FProgramFolder + kHelpFileName;
    // Picks the set launcher or the shell fallback, then calls it with the file and the topic.
    if (FileExists(file)) return (HelpLauncher() ? HelpLauncher() : OpenHelpWithShell)(file, Topic);
    // Without a convert tab that has IMainTab, a missing file goes unreported.
    if (IMainTab* t = MainTabOf(FConvertTab)) t->ShowInformation("The help file is not installed: " + file);
  });
}

void TBatchConvert::Help2Click(TObject*) { ShowHelp(String()); }

// The shell fallback ignores the topic, so there this opens the help file at its start.
void TBatchConvert::LicenseAgreement1Click(TObject*) { ShowHelp("License.htm"); }

void TBatchConvert::HomePage1Click(TObject*) {
  Guarded([&] { OpenWithDesktop(kHomePage); });
}

void TBatchConvert::About1Click(TObject*) {
  Guarded([&] {
    // unique_ptr frees the dialog after the modal loop, also when ShowModal throws.
    std::unique_ptr<TAboutWindow> about(new TAboutWindow(this));
    about->ShowModal();
  });
}

void TBatchConvert::CompanyLinkClick(TObject* Sender) { About1Click(Sender); }

// ---- Services ----------------------------------------------------------------------

namespace {
void CenterOnMonitor(TCustomForm* Form, TMonitor* Monitor) {
  // A null monitor leaves the form where it is.
  if (Monitor == nullptr) return;
  const TRect m = Monitor->BoundsRect();
  // On a monitor at top 0 and 1080 high, a form 500 high gets top Round((1080 - 500 - 25) / 2) =
  // Round(277.5) = 278; with 1920 wide and a form 700 wide, left is 610.
  Form->SetTop(m.Top + int32_t(Round((m.Height() - Form->Height() - 25) / 2.0)));
  Form->SetLeft(m.Left + int32_t(Round((m.Width() - Form->Width()) / 2.0)));
}
}  // namespace

void TBatchConvert::CenterOnMainMonitor(TCustomForm* Form) { CenterOnMonitor(Form, Monitor()); }

void CenterOnMainMonitor(TCustomForm* Form) {
  if (TBatchConvert* window = MainWindow()) return window->CenterOnMainMonitor(Form);
  // Without a main window the primary monitor is used, or nothing is done when Screen is null.
  CenterOnMonitor(Form, Screen != nullptr ? Screen->PrimaryMonitor() : nullptr);
}

void IMainServices::SetClientSize(TCustomForm* Form, int32_t W, int32_t H) {
  // Adds the frame to the wanted client size; for example, Width 316 with ClientWidth 300 and W
  // 400 gives 416.
  Form->SetWidth(Form->Width() + W - Form->ClientWidth());
  Form->SetHeight(Form->Height() + H - Form->ClientHeight());
}

TDateTime TBatchConvert::ReadExifDate(const String& Path) { return ::ReadExifDate(Path); }

TDateTime TBatchConvert::GetPictureDate(const String& Path) { return ::GetPictureDate(Path); }

void TBatchConvert::ClearPanelButtonHover(TWinControl* Panel, int32_t Height) {
  Guarded([&] {
    // Returns while the cursor is still inside; otherwise every speed button among Panel's direct
    // children loses its hover state, and other controls are skipped.
    if (!IsCursorOutsidePanel(Panel, Height)) return;
    for (int32_t i = 0; i < Panel->ControlCount(); ++i)
      if (auto* b = dynamic_cast<TbsSkinSpeedButton*>(Panel->Controls(i))) b->ResetHotState();
  });
}
