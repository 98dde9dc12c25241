// Contact sheets: pages that show a generated skin as the engine composes
// it, saved as PNG for review. Pages live in a registry so that later
// components add their own.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/rtl/strings.h"
#include "platform/rtl/graphtypes.h"
#include "skins/gen/raster.h"

// The paper every page is laid out on.
constexpr TRgb kPaper{255, 255, 255};

struct TbsStagedSkin;
class TBitmap;
class TbsSkinData;
class TbsDataSkinCustomControl;

// A page renders from the staged skin (Render) or, when it shows the engine's
// own windows, from the skin loaded into a skin data (RenderLive).
struct TSheetPage {
  String Name;
  std::function<TRaster(const TbsStagedSkin& Skin)> Render;
  std::function<TRaster(TbsSkinData& Skin)> RenderLive;
};

// The popup menus of a skin as its windows show them: a twelve-item menu
// with a submenu open, a scrolling 30-item menu, the same menu in the
// default look.
TRaster MenusPage(TbsSkinData& Skin);

// The skinned frame of a form: the frame at three widths, active and
// inactive, with its region over a checkerboard; the plain look; each
// caption button in its states; skinned hints of one and two lines.
TRaster SkinFramePage(TbsSkinData& Skin);

// The main menu bar, skinned and in the default look: six items with one
// hot and one pressed with its drop-down open, a narrow bar with its
// chevron, and the form's system menu normal, maximised and rolled up.
TRaster MenuBarPage(TbsSkinData& Skin);

// The images menu and the MDI tabs bar: the images menu of three columns
// with a button row, a hot and the selected cell, skinned and in the default
// look; a tabs bar of four children as tabs and as buttons, at the top and at
// the bottom.
TRaster ImagesMenuPage(TbsSkinData& Skin);

// The specimen window with the native and the skinned frame, maximised and
// rolled up, its skin submenu open, the message and progress dialogs and a
// mid-transition frame of a button and a menu item.
TRaster SpecimenPage(TbsSkinData& Skin);

// Every skinned control in each state at two sizes.
TRaster ControlsPage(TbsSkinData& Skin);

// The headless desktop inside R (screen), cut to the screen.
TRaster DesktopPart(TRect R);

// Parts side by side in rows on white, 20 pixels apart and from the edges.
TRaster BuildSheetPage(const std::vector<std::vector<TRaster>>& Rows);

// Rows of captioned pictures on white, each row under its title line and each
// picture under its caption.
struct TLabelledRow {
  String Title;
  std::vector<std::pair<String, TRaster>> Items;
};
TRaster BuildLabelledSheetPage(const std::vector<TLabelledRow>& Rows);

// The registered pages, in order: atlas, elements, frame, menus,
// skinframe, menubar, imagesmenu, specimen, controls, then any added.
std::vector<TSheetPage>& SheetPages();
void RegisterSheetPage(TSheetPage Page);

// State (a rect of Source) of a control section composed at W x H the way
// the engine resizes it (nine-part, three-part or fixed, by its corner
// points), over a bitmap first filled with Under.
TRaster ComposeSection(const TbsDataSkinCustomControl& C, TBitmap& Source, const TRect& State, int32_t W, int32_t H,
                       TRgb Under);

// Renders every page of the container into Dir as "NN-<page>.png" (inside a
// headless session on a virtual clock); answers the files written.
std::vector<String> WriteContactSheets(const String& SknFileName, int32_t Number, const String& Dir);

// The specimens of the given skins side by side at half size, the native
// frame in the first row and the skinned one in the second, written as
// "overview.png" into Dir; answers the file.
String WriteSpecimenOverview(const std::vector<String>& SknFileNames, const String& Dir);

// Pictures at half size under their captions, Columns to a row, written as
// the PNG file Name into Dir; answers the file.
String WriteHalfSizeSheet(const std::vector<std::pair<String, TRaster>>& Pictures, int32_t Columns, const String& Dir,
                          const String& Name);
