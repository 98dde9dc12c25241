/*
 * Shrinks a client rectangle whose frame would overflow the work area, then shifts it the least
 * that puts the frame inside; a size that already fits comes back unmoved.
 */
#include "platform/gui/backends/sdl_placement.h"

#include <algorithm>

TRect FitFramedInWorkArea(const TRect& Client, const TFrameBorders& Frame, const TRect& Work) {
  // The floor of 1 keeps the size positive when the frame alone is as wide as the area.
  const int32_t maxW = std::max(Work.Width() - Frame.Left - Frame.Right, 1);
  const int32_t maxH = std::max(Work.Height() - Frame.Top - Frame.Bottom, 1);
  if (Client.Width() <= maxW && Client.Height() <= maxH) return Client;
  const int32_t w = std::min(Client.Width(), maxW), h = std::min(Client.Height(), maxH);
  // Example: client at 0,19 sized 1600x1000, frame 1,19,1,1, area 1600x1000 gives 1598x980, x =
  // max(min(0, 1), 1) = 1, y = 19.
  const int32_t x = std::max(std::min(Client.Left, Work.Right - Frame.Right - w), Work.Left + Frame.Left);
  const int32_t y = std::max(std::min(Client.Top, Work.Bottom - Frame.Bottom - h), Work.Top + Frame.Top);
  return Bounds(x, y, w, h);
}
