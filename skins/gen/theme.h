// A theme: the short description a skin is generated from (an ini file).
//
//   [identity] number, skinname, author, email, url, comment
//   [palette]  colours as #RRGGBB (see TSkinPalette)
//   [material] kind = flat | gradient | glossy | bevel | pinstripe | glass,
//              strength (0..64), split (0..1024, where a glossy band ends)
//   [metrics]  frame, caption, button, control and font sizes
//   [inactive] look = picture, or an inactive effect word
//   [transitions] morphing (0/1), morphkind (a morph word)
//
// Optional sections refine single elements; a key left out keeps the look
// drawn from the palette and material above. A gradient is two to four
// colours separated by spaces, first at the top (or left).
//   [caption]  active, inactive (gradients), direction = vertical |
//              horizontal, topline, bottomline, innerline, align = left |
//              centre, emboss, shadow, bevelframe (0/1), split (0..1024,
//              where a glossy caption's bands meet; the material's split
//              when left out)
//   [captionbuttons] normal, hot, pressed, close, closehot, inactive
//              (gradients), ring, glyph, hotglyph, closeglyph, closegap
//   [button]   normal, hot, pressed, disabled (gradients), with
//              <state>border, <state>ring and <state>text; pill (0/1);
//              focusrect (0/1: a focused button shows a dotted rectangle)
//   [field]    border, hotborder, disabled (fill), disabledtext,
//              innershadow (0/1)
//   [check]    tick, border, checkedfill, checkedtick
//   [menu]     highlight (gradient), highlightborder, highlighttext,
//              border, glyphcolumn, separator, radius (of the band),
//              windowradius (the popup's corners, cut by a mask; 0 square)
//   [hint]     border, radius (corners cut by a mask; 0 square)
//   [content]  face, light, dark, text, disabledtext: a second tone for
//              panels, group boxes, pages and the client background
//   [progress] kind = bar | blocks | stripes, fill (gradient)
//   [scroll]   thumb, hotthumb, pressedthumb (gradients)
//   [tabs]     selected, selectedtext, hotline, selectedline,
//              selectedlinewidth, page (the page under the tabs)
//   [bars]     fill (gradient): tool panels and the status bar
//   [stripes]  strength (0..8): alternate lighter and darker rows on the
//              caption, the menu bar, tool panels and the status bar
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/rtl/strings.h"
#include "skin/engine/data/skinini.h"
#include "skins/gen/raster.h"

class TMemIniFile;

struct TSkinPalette {
  TRgb Face, FaceLight, FaceDark, Border, Text, DisabledText, Field, FieldText;
  TRgb Selection, SelectionText, Accent, AccentText;
  TRgb CaptionTop, CaptionBottom, InactiveCaptionTop, InactiveCaptionBottom;
  TRgb CaptionText, InactiveCaptionText, CloseHot;
  TRgb Menu, MenuText, Hint, HintText, Track, Thumb, Progress;
};

enum class TSkinMaterial : uint8_t { smFlat, smGradient, smGlossy, smBevel, smPinstripe, smGlass };
// bsBevel: raised keys sunk when pressed; bsCell: flat cells of the
// caption's full height.
enum class TButtonShape : uint8_t { bsSquare, bsRounded, bsDisc, bsStrip, bsBevel, bsCell };

using TGradient = std::vector<TRgb>;  // empty: the default look
using TOptRgb = std::optional<TRgb>;

struct TCaptionLook {
  TGradient Active, Inactive;
  bool Horizontal = false, Centred = false, BevelFrame = false;
  TOptRgb TopLine, BottomLine, InnerLine, Emboss, Shadow;
  std::optional<int32_t> Split;
};

struct TCaptionButtonLook {
  TGradient Normal, Hot, Pressed, Close, CloseHot, Inactive;
  TOptRgb Ring, Glyph, HotGlyph, CloseGlyph;
  int32_t CloseGap = 0;
};

struct TStateLook {
  TGradient Fill;
  TOptRgb Border, Ring, Text;
};

struct TButtonLook {
  TStateLook State[4];  // normal, hot, pressed, disabled
  bool Pill = false;
  // A focused button also shows a dotted rectangle inside its edge: where
  // the hot look alone is too slight to tell the focus by.
  bool FocusRect = false;
};

struct TFieldLook {
  TOptRgb Border, HotBorder, Disabled, DisabledText;
  bool InnerShadow = false;
};

struct TCheckLook {
  TOptRgb Tick, Border, CheckedFill, CheckedTick;
};

struct TMenuLook {
  TGradient Highlight;
  TOptRgb HighlightBorder, HighlightText, Border, GlyphColumn, Separator;
  int32_t Radius = 3, WindowRadius = 0;
};

struct TContentLook {
  TOptRgb Face, Light, Dark, Text, DisabledText;
};

enum class TProgressKind : uint8_t { pkBar, pkBlocks, pkStripes };
struct TProgressLook {
  TProgressKind Kind = TProgressKind::pkBar;
  TGradient Fill;
};

struct TScrollLook {
  TGradient Thumb, HotThumb, PressedThumb;
};

struct TTabLook {
  TOptRgb Selected, SelectedText, HotLine, SelectedLine;
  int32_t SelectedLineWidth = 2;
  TOptRgb Page;
};

struct TSkinLook {
  TCaptionLook Caption;
  TCaptionButtonLook CaptionButtons;
  TButtonLook Button;
  TFieldLook Field;
  TCheckLook Check;
  TMenuLook Menu;
  TOptRgb HintBorder;
  int32_t HintRadius = 0;
  TContentLook Content;
  TProgressLook Progress;
  TScrollLook Scroll;
  TTabLook Tabs;
  TGradient Bars;
  int32_t Stripes = 0;
};

struct TSkinMetrics {
  int32_t FrameBorder = 4, CaptionHeight = 22, TopRadius = 0, BottomRadius = 0;
  bool Mask = false;
  bool ButtonsLeft = false;
  TButtonShape ButtonShape = TButtonShape::bsRounded;
  int32_t ButtonWidth = 22, ButtonHeight = 18, ButtonGap = 2;
  int32_t ButtonRadius = 3, FieldRadius = 2, TabRadius = 3;
  int32_t EditHeight = 21, ScrollBarSize = 17, MenuItemHeight = 22, MenuSeparator = 7;
  int32_t MenuBarHeight = 22, TabHeight = 22, StatusBarHeight = 21;
  int32_t FontHeight = 14, CaptionFontHeight = 14, HintFontHeight = 13;
};

struct TSkinTheme {
  int32_t Number = 0;
  String SkinName, Author, Email, Url, Comment;
  TSkinPalette Palette;
  TSkinMaterial Material = TSkinMaterial::smFlat;
  int32_t Strength = 16, Split = 512;
  TSkinMetrics Metrics;
  bool InactivePicture = true;
  TbsSkinEffect InactiveEffect = TbsSkinEffect::ieBrightness;
  bool Morphing = false;
  TbsMorphKind MorphKind = TbsMorphKind::mkDefault;
  TSkinLook Look;
};

// Reads a theme; EConvertError names the section and key of a bad or
// missing value.
TSkinTheme LoadTheme(TMemIniFile* Ini);
TSkinTheme LoadThemeFile(const String& FileName);
