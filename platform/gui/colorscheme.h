// Colour schemes: a window's own system colours. GetSysColor and
// GetSysColorBrush answer from the scheme in force on the calling thread, the
// default one where none is; the window system puts a window's scheme in
// force while that window, one of its descendants or a window it owns (and
// theirs) handles a message, and the previous one back after it. So what the
// window system and the standard controls draw there (faces, text, fields,
// edges, buttons, scroll bars) takes the window's colours.
#pragma once

#include <cstdint>

#include "platform/gui/syscolors.h"
#include "platform/gui/windows.h"

// Every system colour, indexed by COLOR_*.
struct TSysColorScheme {
  uint32_t Colors[COLOR_MAX + 1] = {};
};

// The colours GetSysColor answers where no scheme is in force.
TSysColorScheme DefaultSysColorScheme();

// Gives a window its own scheme (copied); nullptr takes the default colours
// back. The window is redrawn. False for an invalid window.
bool SetWindowColorScheme(HWND hwnd, const TSysColorScheme* Scheme);

// The scheme in force on the calling thread (nullptr: the default one), and
// its setter, for the window system's dispatch.
const TSysColorScheme* SysColorSchemeInForce();
void SetSysColorSchemeInForce(const TSysColorScheme* Scheme);
