// The convert tab's advanced-options window, as the tab sees it: the
// window's library registers a factory here, the tab makes the window
// through it and reaches it through this interface only. The window sees
// the tab as an input tab: its input list and the preview button.
#pragma once

#include <cstdint>
#include <functional>

class TComponent;
class TForm;
class TInputTabBase;

class IAdvancedOptionsWindow {
 public:
  virtual TForm* Window() = 0;
  virtual int32_t PageCount() const = 0;
  virtual int32_t ActivePageIndex() const = 0;
  virtual void SetActivePageIndex(int32_t Index) = 0;

 protected:
  ~IAdvancedOptionsWindow() = default;
};

// Makes the window, owned by Owner, for the tab's live settings.
using TAdvancedOptionsFactory = std::function<IAdvancedOptionsWindow*(TComponent* Owner, TInputTabBase& Tab)>;

// A later registration replaces the earlier one; an empty factory removes it.
void RegisterAdvancedOptionsFactory(TAdvancedOptionsFactory Factory);
// The registered factory, or an empty one.
TAdvancedOptionsFactory FindAdvancedOptionsFactory();
