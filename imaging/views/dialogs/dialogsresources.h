// Start-up of the dialogs library: registers its child dialog templates, its
// embedded glyphs and the format-options dialog as the I/O layer's factory. The dialogs call it from their
// constructors; later calls do nothing.
#pragma once

void InitDialogResources();
