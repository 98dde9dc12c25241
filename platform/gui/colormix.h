// Colours between two others, and solid fills in a plain RGB colour: what a
// control drawn in colours it is given (not the system's) needs.
#pragma once

#include <cstdint>

#include "platform/gui/gdi.h"

// The colour (0x00BBGGRR) Percent of the way from A to B, channel by channel.
inline uint32_t MixRGB(uint32_t A, uint32_t B, int32_t Percent) {
  uint32_t mixed = 0;
  for (int32_t shift : {0, 8, 16}) {
    const int32_t a = int32_t((A >> shift) & 0xFF), b = int32_t((B >> shift) & 0xFF);
    mixed |= uint32_t(a + (b - a) * Percent / 100) << shift;
  }
  return mixed;
}

// Fills R with an RGB colour; CLR_NONE fills nothing.
inline void FillSolid(HDC DC, const TRect& R, COLORREF Color) {
  if (Color == CLR_NONE) return;
  HBRUSH b = CreateSolidBrush(Color);
  FillRect(DC, R, b);
  DeleteObject(b);
}
