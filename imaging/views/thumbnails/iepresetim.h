// The four built-in frame pictures of the thumbnail view: PNG data embedded
// in the program, each with the inner rectangle where a thumbnail goes. The
// list is made by the start-up routine; a view uses a frame only when a host
// gives it one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/graphtypes.h"

struct TIEPresetImage {
  int32_t Size = 0;               // bytes of Data
  const uint8_t* Data = nullptr;  // the PNG file, embedded
  int32_t FileType = 0;           // fcPNG
  TRect InnerRect{0, 0, 0, 0};    // left, top, right, bottom in the picture
};

// Builds the list once (registering the embedded pictures first); later
// calls do nothing.
void IEInitPresetImages();
// Empty before IEInitPresetImages.
const std::vector<TIEPresetImage>& IEPresetImages();
