// The framework's common dialogs (colour, font) in the skin of the window they
// open over, as the skinned windows are: the skin's colours stand for the
// system's in the dialog, so a dark skin gives dark dialogs.
#pragma once

#include "platform/gui/colorscheme.h"

class TbsSkinColors;

// The system colours a skin's colours stand for: each of its colours for the
// system colour of the same name (its shadow also for disabled text), and
// those it has none for (dark shadow, light, a default button's frame, a
// scroll bar's channel) in shades of its face; the active caption is in its
// selection colours, the inactive one on its face.
TSysColorScheme SkinColorScheme(const TbsSkinColors& Colors);

// From now on a common dialog opened over a form whose form skin component
// holds a loaded skin takes that skin's scheme, and where that component
// draws the form's frame (the skin's border) the dialog draws its own frame
// and caption, so it has one, and moves by it, without a window manager.
void InstallSkinnedCommonDialogs();
