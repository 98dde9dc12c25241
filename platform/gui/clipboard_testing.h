// What the clipboard can hold when the user pastes (included by *_test.cpp
// only): text, a picture another program copied, nothing, or nothing and no
// owner (the desktop's clipboard holds a copy that is no text).
#pragma once

#include <cstring>

#include "platform/gui/win_clipboard.h"

enum class TClipHolds { Text, Picture, Nothing, NoOwner };

inline const char* ClipHoldsName(TClipHolds H) {
  switch (H) {
    case TClipHolds::Text: return "text";
    case TClipHolds::Picture: return "a picture";
    case TClipHolds::Nothing: return "nothing";
    case TClipHolds::NoOwner: return "no owner";
  }
  return "?";
}

// Puts H on the clipboard, owned by Owner (text and picture) or emptied by
// it (nothing). NoOwner lasts while the returned guard lives: a desktop
// mirror that answers a copy without text at every read.
class TClipboardState {
 public:
  TClipboardState(TClipHolds H, HWND Owner, const String& Text = "pasted") {
    if (H == TClipHolds::NoOwner) {
      SetClipboardMirror(TClipboardMirror{[](const String&) {},
                                          [](String& Utf8) {
                                            Utf8.clear();
                                            return true;
                                          }});
      FMirror = true;
      return;
    }
    if (!OpenClipboard(Owner)) return;
    EmptyClipboard();
    if (H == TClipHolds::Text) SetClipboardData(CF_TEXT, Block(Text.c_str(), Text.size() + 1));
    if (H == TClipHolds::Picture) {
      // A 1 x 1 DIB, as an image copied elsewhere arrives.
      const uint8_t dib[44] = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24};
      SetClipboardData(CF_DIB, Block(dib, sizeof dib));
      SetClipboardData(RegisterClipboardFormat("image/png"), Block("\x89PNG", 5));
    }
    CloseClipboard();
  }
  ~TClipboardState() {
    if (FMirror) SetClipboardMirror(TClipboardMirror{});
  }
  TClipboardState(const TClipboardState&) = delete;
  TClipboardState& operator=(const TClipboardState&) = delete;

 private:
  static HGLOBAL Block(const void* Data, size_t Size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, Size);
    std::memcpy(GlobalLock(h), Data, Size);
    GlobalUnlock(h);
    return h;
  }
  bool FMirror = false;
};
