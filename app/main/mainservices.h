// The main window as the dialogs and previews above its tabs see it: its
// skin, settings, pages and placement services, never its fields. Those
// windows reach it through this interface only; scripts/check-layers keeps
// the window's own header out of their folders, so the state they keep
// between showings is handed to them instead of being left on the window.
#pragma once

#include <cstdint>

#include "platform/rtl/types.h"

class TCustomForm;
class TFrame;
class TPictovalSettings;
class TProgramSettings;
class TbsSkinData;

class IMainServices {
 public:
  // The skin every window of the program takes.
  virtual TbsSkinData* SkinData() const = 0;
  virtual TProgramSettings& ProgramSettings() const = 0;
  virtual const String& ProgramFolder() const = 0;
  virtual const String& SettingsFolder() const = 0;
  // The live convert settings; nullptr until the convert tab is loaded.
  virtual TPictovalSettings* Settings() const = 0;
  virtual TFrame* ConvertTab() const = 0;
  virtual TFrame* RenameTab() const = 0;
  // 0 while the convert tab is shown, 1 for the rename tab.
  virtual int32_t ActivePageIndex() const = 0;
  virtual void LoadCursors() = 0;

  // The outer size that gives Form the client size W x H with its frame.
  static void SetClientSize(TCustomForm* Form, int32_t W, int32_t H);

 protected:
  ~IMainServices() = default;
};

// The main window's services while it exists.
IMainServices* MainServices();
// Centres Form on the main window's monitor, or on the primary monitor while
// there is no main window, 12.5 pixels above the middle.
void CenterOnMainMonitor(TCustomForm* Form);
