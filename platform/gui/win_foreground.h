// The desktop's focus between programs: while the user works in another
// program (the backend said the application lost the desktop's focus) no
// activation by the program takes it back. SetActiveWindow, SetFocus,
// SetWindowPos and ShowWindow then make their window the one activated when
// the user returns, and SetForegroundWindow answers false; a click on one of
// the program's windows brings it back.
#pragma once

#include "platform/gui/windows.h"

// Activates the window even while another program has the focus: for a
// request the user made through another program (starting the program
// again, a drop).
void SwitchToThisWindow(HWND hwnd, bool altTab);
