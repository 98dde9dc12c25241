#include "platform/vcl/filectrl.h"

#include <algorithm>

#include "platform/gui/canvas.h"
#include "platform/gui/text.h"

namespace {

constexpr const char* kEllipsis = "...";

bool IsTrail(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

// The byte offset after the first Count characters of S.
size_t AfterChars(const String& S, size_t Count) {
  size_t at = 0;
  for (; Count > 0 && at < S.size(); --Count) do
      ++at;
    while (at < S.size() && IsTrail(S[at]));
  return at;
}

// The byte offset where the last Count characters of S start.
size_t BeforeLastChars(const String& S, size_t Count) {
  size_t at = S.size();
  for (; Count > 0 && at > 0; --Count) do
      --at;
    while (at > 0 && IsTrail(S[at]));
  return at;
}

// Every character takes a pixel at least, so no more than this many bytes
// of one end can show.
size_t Reach(int32_t MaxLen) { return 4 * size_t(std::max(0, MaxLen)) + 4; }

// The shell's shortening: the start, "..." and the last name whole. Only the
// start that can show is handed to the layout.
String PathEllipsis(const String& FileName, TCanvas* Canvas, int32_t MaxLen, size_t LastName) {
  String shown =
      FileName.substr(0, std::min(LastName, AfterChars(FileName, Reach(MaxLen)))) + FileName.substr(LastName);
  TRect r{0, 0, MaxLen, 0};
  DrawText(Canvas->Handle(), shown, &r, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT | DT_PATH_ELLIPSIS | DT_MODIFYSTRING);
  return shown;
}

// As much of both ends as fits around "...".
String MiddleEllipsis(const String& FileName, TCanvas* Canvas, int32_t MaxLen) {
  const auto shown = [&](size_t Count) {
    const size_t head = AfterChars(FileName, Count);
    return FileName.substr(0, head) + kEllipsis + FileName.substr(std::max(head, BeforeLastChars(FileName, Count)));
  };
  size_t lo = 0, hi = Reach(MaxLen);
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    if (Canvas->TextWidth(shown(mid)) <= MaxLen)
      lo = mid;
    else
      hi = mid - 1;
  }
  return shown(lo);
}

}  // namespace

String MinimizeName(const String& FileName, TCanvas* Canvas, int32_t MaxLen) {
  if (FileName.size() <= Reach(MaxLen) && Canvas->TextWidth(FileName) <= MaxLen) return FileName;
  const size_t slash = FileName.find_last_of("/\\");
  if (slash != String::npos && slash > 0 && FileName.size() - slash <= Reach(MaxLen)) {
    const String shown = PathEllipsis(FileName, Canvas, MaxLen, slash);
    if (Canvas->TextWidth(shown) <= MaxLen) return shown;
  }
  return MiddleEllipsis(FileName, Canvas, MaxLen);
}
