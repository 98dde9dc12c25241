/*
 * Builds the list of built-in frame pictures from embedded PNG resources once per program and
 * hands it out read-only. The list lives in a function-local static, so it exists from the first
 * call.
 */
#include "imaging/views/thumbnails/iepresetim.h"

#include "imaging/io/contract/ieformatcode.h"
#include "imaging/views/thumbnails/thumbresources.h"
#include "platform/rtl/resources.h"

namespace {

std::vector<TIEPresetImage>& Presets() {
  static std::vector<TIEPresetImage> presets;
  return presets;
}

}  // namespace

void IEInitPresetImages() {
  // C++ runs this initializer only once, so a repeated call adds nothing.
  static const bool made = [] {
    InitThumbnailResources();
    struct TRow {
      const char* Name;
      TRect Inner;
    };
    const TRow rows[] = {{"FRAME1.PNG", {18, 29, 140, 119}},
                         {"FRAME2.PNG", {13, 1, 95, 98}},
                         {"FRAME3.PNG", {30, 14, 147, 92}},
                         {"FRAME4.PNG", {17, 17, 131, 131}}};
    for (const TRow& row : rows) {
      const EmbeddedResource* res = FindEmbeddedResource(row.Name);
      // A frame whose resource is absent is skipped, leaving the list shorter.
      if (res == nullptr) continue;
      Presets().push_back(TIEPresetImage{static_cast<int32_t>(res->Size), res->Data, fcPNG, row.Inner});
    }
    return true;
  }();
  (void)made;
}

const std::vector<TIEPresetImage>& IEPresetImages() { return Presets(); }
