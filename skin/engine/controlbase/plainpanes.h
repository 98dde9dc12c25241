// Plain content panes in the skin's colours: a list, tree, memo or edit that
// no skin description draws takes its face, text and selection from the
// skin's content colours (SKINCOLORS), and the system's without a skin, so
// that a dark skin is dark in the file list and the input lists too.
#pragma once

#include "platform/gui/graphics.h"
#include "skin/engine/controlbase/skinintf.h"

class TbsSkinData;

struct TbsPaneColors {
  TColor Face = clWindow, Text = clWindowText;
  // An item selected while the pane has the focus.
  TColor Selection = clHighlight, SelectionText = clHighlightText;
  // An item selected while it has not: halfway between face and text, so
  // it stands off the pane whichever of the two is dark, written in black
  // or white, whichever reads on it.
  TColor InactiveSelection = clGray, InactiveSelectionText = clBlack;
};

// The content colours of SkinData, the system's when it is nil or holds no
// skin.
TbsPaneColors PaneColorsOf(TbsSkinData* SkinData);

// Keeps Pane in SkinData's content colours: its face and text, and in a
// list or tree view its items and their selection. Each skin change that
// Pane's form goes through colours it again; nil takes it back to the
// system's colours. Called again, it only changes the skin followed.
void FollowSkinColors(TWinControl* Pane, TbsSkinData* SkinData);

// What keeps Control in its skin's colours, or nil for a control that
// follows none; the form component colours it on a skin change.
IbsSkinAware* PaneColorLinkOf(TControl* Control);
