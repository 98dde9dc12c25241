// Opening a web address or a file with the desktop's programs, and telling
// the user when none could: the address or path is then shown in a field to
// copy from, so that it can be opened some other way.
#pragma once

#include <cstdint>

#include "platform/rtl/types.h"

// Hands Target to the desktop's opener. When none can start, the user is
// told at once; an opener that starts and then fails is told of through
// ReportFailedLaunch, which the main window installs for every launch.
void OpenWithDesktop(const String& Target);
// The message box of a target no program could open: what happened (Why),
// then Target in a read-only field that has the focus with all of it
// selected, and OK. In the main window's skin when there is one.
void ShowCannotOpen(const String& Target, const String& Why);
// An opener (a program's path) ended with Status while opening Target.
void ReportFailedLaunch(const String& Target, const String& Opener, int32_t Status);
