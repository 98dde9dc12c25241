// Test support (included by *_test.cpp only): a stand-in tab that records
// what the main window asks of it, and a fixture that boots and closes the
// main window on the headless window system.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/main/bconvert.h"
#include "app/main/droptarget.h"
#include "app/main/maintab.h"
#include "app/main/tabregistry.h"
#include "app/settings/guarded_testing.h"
#include "app/settings/settingsstore.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/shellapi/shellvolumes.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/vcl_testing.h"
#include "skin/controls/skinbutton.h"

class TTestTab : public TFrame, public IMainTab {
 public:
  // The button stands where a page's rename-help button would be, so SetPlainButtonsSkin has a
  // control to reach. The panel serves as the tree view that the window binds the drop target to.
  explicit TTestTab(TComponent* AOwner) : TFrame(AOwner) {
    BntRename = new TbsSkinButton(this);
    BntRename->SetParent(this);
    BntRename->SetCaption("?");
    BntRename->SetBounds(10, 10, 25, 25);
    Tree = new TPanel(this);
    Tree->SetParent(this);
    Tree->SetBounds(10, 40, 200, 200);
    Drop = new TDropFileTarget(this);
  }
  const char* ClassName() const override { return "TTestTab"; }

  void SetMainForm(TBatchConvert* Form) override { MainForm = Form; }
  void SetPreviewMemory(TPreviewMemory& Value) override { Memory = &Value; }
  // LoadControls, StoreControls and FinishLoading only count their calls, so tests can check how
  // often and in what order the window makes them.
  void LoadControls(TPictovalSettings&) override { ++Loads; }
  void StoreControls(TPictovalSettings&) override { ++Stores; }
  String ShellListPath() override { return Folder; }
  // Opened keeps every path in the order it was asked for, while Folder keeps only the last one,
  // and ShellListPath returns that.
  void OpenFolder(const String& Path) override {
    Opened.push_back(Path);
    Folder = Path;
  }
  void FinishLoading() override { ++Finished; }
  TDropFileTarget* DropFileTarget() override { return Drop; }
  TWinControl* TreeView() override { return Tree; }
  void SetPlainButtonsSkin(TbsSkinData* SkinData) override { BntRename->SetSkinData(SkinData); }
  void ShowInformation(const String& Text) override { Messages.push_back(Text); }
  // Minimum is set by the tests. The default (0, 0) means no limit.
  TPoint MinimumSize() const override { return Minimum; }

  TbsSkinButton* BntRename;
  TPanel* Tree;
  TDropFileTarget* Drop;
  TBatchConvert* MainForm = nullptr;
  TPreviewMemory* Memory = nullptr;
  String Folder;
  std::vector<String> Opened;
  std::vector<String> Messages;
  int32_t Loads = 0, Stores = 0, Finished = 0;
  TPoint Minimum{0, 0};
};

// Counts the pixels of the skins' transparent key colour (magenta) in a
// window's picture and keeps the picture as
// $TMPDIR/pictoval-artifacts/NAME-skinNN.png for looking at.
inline int32_t KeyedPixelsKept(HWND Window, const String& Name, int32_t Skin) {
  UpdateWindow(Window);
  std::unique_ptr<TBitmap> shot = WindowPixels(Window, true);
  // -1 marks a picture that could not be taken or read as 4 bytes a pixel, so callers can tell it
  // apart from a count of zero.
  if (!shot || shot->PixelFormat() != TPixelFormat::pf32bit) return -1;
  int32_t keyed = 0;
  for (int32_t y = 0; y < shot->Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(shot->ScanLine(y));
    for (int32_t x = 0; x < shot->Width(); ++x)
      keyed += row[4 * x] == 255 && row[4 * x + 1] == 0 && row[4 * x + 2] == 255;
  }
  const std::filesystem::path dir = ArtifactDir();
  // Skin numbers under 10 get a leading zero: skin 7 becomes "-skin07.png" and skin 12 becomes
  // "-skin12.png".
  const String file = Name + "-skin" + (Skin < 10 ? "0" : "") + IntToStr(Skin) + ".png";
  // The count is returned only once the picture has been saved. A failed save gives -1.
  if (!SavePng(*shot, (dir / file).string())) return -1;
  return keyed;
}

class TMainWindowTest : public TVclTest {
 public:
  TMainWindowTest() {
    RegisterSettingsClasses();
    Folders = ChooseSettingsFolder(ExecutableFolder());
    // Each factory call counts itself in FactoryCalls and keeps the new page in Tabs, so tests can
    // reach the pages the window created.
    for (int32_t page : {0, 1})
      RegisterTabFactory(page, [this, page](TComponent* Owner, TWinControl*) -> TFrame* {
        ++FactoryCalls[page];
        Tabs[page] = new TTestTab(Owner);
        return Tabs[page];
      });
  }
  ~TMainWindowTest() override {
    // Form is nullptr here when the window was never booted or CloseAndFree already ran, and
    // deleting nullptr does nothing.
    delete Form;
    // The factories capture this fixture, so they are unregistered before it goes, and the next
    // test never calls into a destroyed fixture.
    RegisterTabFactory(0, nullptr);
    RegisterTabFactory(1, nullptr);
    // The mount table set by MakeFixed is dropped, so it does not carry over into other tests.
    SetMountTableSource(nullptr);
  }

  // Creates, shows and activates the main window; loads it unless asked not to.
  TBatchConvert* Boot(bool Load = true) {
    App->CreateForm(Form);
    Form->Show();
    // Pumping lets the window handle the messages from showing it before the test goes on or
    // loading starts.
    Pump();
    if (Load) this->Load();
    return Form;
  }
  // Moves the test clock on by 30 so the window's delayed loading runs. The guard test checks
  // IsLoaded right after this call.
  void Load() { H().AdvanceClock(30); }
  // Closes as the user would and frees the window.
  void CloseAndFree() {
    Form->Close();
    Pump();
    delete Form;
    Form = nullptr;
    // The page pointers are cleared with the window, so the next Boot's factory calls fill them
    // afresh and none is used after its window has gone.
    Tabs[0] = Tabs[1] = nullptr;
  }
  String SettingsFile() const { return Folders.SettingsFolder + kSettingsFileName; }
  std::unique_ptr<TProgramSettings> StoredSettings() { return LoadProgramSettings(Folders); }
  void Store(TProgramSettings& Settings) { SaveProgramSettings(Settings, Folders.SettingsFolder); }
  // Folders below Root count as a fixed disk.
  static void MakeFixed(const String& Root) {
    // The table has two mount lines: the root on /dev/sda1 and Root on its own ext4 device
    // /dev/sdb1.
    const String table = "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 " + Root + " ext4 rw 0 0\n";
    SetMountTableSource([table] { return table; });
  }

  TGuardedRecorder Recorder;
  TSettingsFolders Folders;
  TBatchConvert* Form = nullptr;
  TTestTab* Tabs[2] = {};
  int32_t FactoryCalls[2] = {};
};
