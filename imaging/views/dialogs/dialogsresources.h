// Start-up of the dialogs library: registers its child dialog templates and
// its embedded glyphs. The dialogs call it from their constructors; later
// calls do nothing.
#pragma once

void InitDialogResources();
