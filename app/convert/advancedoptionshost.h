// The convert tab's advanced-options window is made by a library above the
// tab's: that library registers a factory here, and the tab reaches the
// window through this interface only, so the two never need each other.
#pragma once

#include <cstdint>
#include <functional>

class TBatchConvertTab;
class TComponent;
class TForm;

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
using TAdvancedOptionsFactory = std::function<IAdvancedOptionsWindow*(TComponent* Owner, TBatchConvertTab& Tab)>;

// A later registration replaces the earlier one; an empty factory removes it.
void RegisterAdvancedOptionsFactory(TAdvancedOptionsFactory Factory);
// The registered factory, or an empty one.
TAdvancedOptionsFactory FindAdvancedOptionsFactory();
