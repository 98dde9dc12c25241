// The advanced-options window's pages, built in code: design values first,
// the events bound once every control exists.
#include "app/input/stringcollection.h"
#include "app/options/advancedoptions.h"
#include "app/options/advancedoptions_make.h"
#include "app/settings/commonclass.h"
#include "imaging/views/view/imgview.h"
#include <utility>

#include "platform/gui/graphics.h"
#include "platform/vcl/dialogs_color.h"
#include "platform/vcl/dialogs_font.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/slider.h"
#include "skin/engine/form/skinform.h"

using namespace advopt;

namespace {

// Shared by the three size pickers on the resize, crop and canvas pages; entry 0 is a prompt
// rather than a size and the last entry names the screen, so only entries 1 to 18 hold a literal
// width x height.
const std::initializer_list<const char*> kSizes = {
    "Choose a size", "120 x 90",    "160 x 120",   "200 x 150",   "320 x 240",   "400 x 300",   "640 x 480",
    "800 x 600",     "1024 x 600",  "1024 x 768",  "1200 x 900",  "1280 x 800",  "1280 x 1024", "1366 x 768",
    "1440 x 900",    "1600 x 1200", "1920 x 1080", "2048 x 1536", "2272 x 1704", "Screen size"};
const std::initializer_list<const char*> kPositions = {"Top left",    "Top centre",    "Top right",   "Centre",
                                                       "Bottom left", "Bottom centre", "Bottom right"};

// A small picture of an arrow for the rotate page: Kind 0 mirrors left to
// right, 1 top to bottom, 2 turns left, 3 turns right, 4 turns half round.
TImage* MakeArrow(TWinControl* Parent, const String& Name, int32_t X, int32_t Y, int Kind) {
  // The control and its bitmap are both 24 by 24, so the picture fills the image without scaling.
  auto* img = Make<TImage>(Parent, Name, X, Y, 24, 24);
  TBitmap* bmp = img->Picture()->Bitmap();
  bmp->SetWidth(24);
  bmp->SetHeight(24);
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetColor(clWhite);
  // The whole bitmap is painted white first, so only the strokes below stand out against it.
  c->FillRect(TRect{0, 0, 24, 24});
  c->Pen()->SetColor(TColor(0x804000));
  c->Pen()->SetWidth(2);
  // Each stroke is a separate move and draw, so no stroke joins onto the one before it.
  auto line = [c](int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    c->MoveTo(X1, Y1);
    c->LineTo(X2, Y2);
  };
  // Kinds 0 and 1 share one drawing, and Kind alone chooses which axis it lies on.
  if (Kind < 2) {  // a double arrow along one axis
    // at swaps its two numbers for Kind 1: at(3, 12) is the point (3, 12) for Kind 0 and (12, 3)
    // for Kind 1, so one list of points serves both arrows.
    auto at = [Kind](int32_t Along, int32_t Across) {
      return Kind == 0 ? TPoint{Along, Across} : TPoint{Across, Along};
    };
    // Five strokes: a shaft from 3 to 21 along the axis at 12 across, then two head strokes at
    // each end, each reaching 5 back along the shaft and 5 to one side.
    for (const auto& [a, b] :
         {std::pair{at(3, 12), at(21, 12)}, std::pair{at(3, 12), at(8, 7)}, std::pair{at(3, 12), at(8, 17)},
          std::pair{at(21, 12), at(16, 7)}, std::pair{at(21, 12), at(16, 17)}})
      line(a.X, a.Y, b.X, b.Y);
    return img;
  }
  // The box (4, 4) to (20, 20) puts the curve on a circle of radius 8 about (12, 12). The start
  // radial points at (20, 12) for Kind 2 and at (4, 12) for every other Kind, and the end radial
  // always points at the top, (12, 4).
  c->Arc(4, 4, 20, 20, Kind == 2 ? 20 : 4, 12, 12, 4);
  // The head is a V whose point is at (tip, 12), with both strokes rising 4 pixels and spreading 4
  // to each side; Kind 2 puts it on the left edge of the circle, at x 4, and any other Kind on the
  // right, at x 20.
  const int32_t tip = Kind == 2 ? 4 : 20;
  line(tip, 12, tip - 4, 8);
  line(tip, 12, tip + 4, 8);
  return img;
}

}  // namespace

// Every object here is created with the window as its owner, and nothing in this method is
// parented to a page.
void TAdvancedOptionsWindow::BuildFrame(TbsSkinData* SkinData) {
  bsSkinForm1 = new TbsSkinForm(this);
  // An empty set of border icons leaves the skinned frame without its system buttons.
  bsSkinForm1->SetBorderIcons(TbsBorderIcons{});
  bsSkinForm1->SetSkinData(SkinData);
  Messager = new TbsSkinMessage(this);
  Messager->SetSkinData(SkinData);
  Messager->SetCtrlSkinData(SkinData);
  ColorDialog1 = new TColorDialog(this);
  // cdFullOpen opens the colour dialog with its custom-colour part already shown, and cdAnyColor
  // lets the user pick colours outside the fixed palette.
  ColorDialog1->SetOptions(TColorDialogOptions{TColorDialogOption::cdFullOpen, TColorDialogOption::cdAnyColor});
  TextFontDialog = new TFontDialog(this);
  // fdLimitSize is added to the dialog's current options rather than replacing them, and only with
  // it set do the minimum of 1 and the maximum of kMaxTextSize below restrict the sizes offered.
  TextFontDialog->SetOptions(TextFontDialog->Options() + TFontDialogOptions{TFontDialogOption::fdLimitSize});
  TextFontDialog->SetMinFontSize(1);
  TextFontDialog->SetMaxFontSize(kMaxTextSize);
  MyStringCollection = new TMyStringCollection30(this);
  MyStringCollection2 = new TMyStringCollection99(this);
  // A 6-pixel strip across the top; the page control starts just under it, at y 8.
  bsSkinPanel2 = Make<TbsSkinPanel>(this, "bsSkinPanel2", 0, 0, kClientWidth, 6);
  // The bottom panel covers the last 46 pixels of the client area. The page control ends at
  // kClientHeight - 50, 4 pixels above it, and BuildButtons sets its row 10 pixels below the
  // panel's top.
  bsSkinPanel1 = Make<TbsSkinPanel>(this, "bsSkinPanel1", 0, kClientHeight - 46, kClientWidth, 46);
}

// Image 0 is a page that is off, image 1 one that is on; eight more stay
// empty, as the list was made.
void TAdvancedOptionsWindow::BuildImages() {
  // Every image in the list is 10 by 10, so the bitmaps below are drawn at that exact size.
  ImageList1 = new TImageList(this, 10, 10);
  ImageList1->SetName("ImageList1");
  // The loop runs twice: on 0 adds the grey image at index 0 and on 1 the green image at index 1,
  // and BuildPages gives every tab index 0.
  for (int on = 0; on < 2; ++on) {
    TBitmap bmp;
    bmp.SetWidth(10);
    bmp.SetHeight(10);
    TCanvas* c = bmp.Canvas();
    // Fuchsia fills the background because AddMasked below treats that colour as transparent,
    // which leaves only the circle visible on a tab.
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(TRect{0, 0, 10, 10});
    c->Brush()->SetColor(on ? TColor(0x30B030) : TColor(0xC0C0C0));
    c->Pen()->SetColor(on ? TColor(0x106010) : TColor(0x808080));
    // The circle is inset by one pixel on each side of the 10-pixel square, so its outline is not
    // clipped at the edges.
    c->Ellipse(1, 1, 9, 9);
    ImageList1->AddMasked(&bmp, clFuchsia);
  }
  TBitmap empty;
  empty.SetWidth(10);
  empty.SetHeight(10);
  // With these blank entries the list holds 10 images, at indices 0 to 9.
  for (int i = 0; i < 8; ++i) ImageList1->AddMasked(&empty, clFuchsia);
}

void TAdvancedOptionsWindow::BuildPages() {
  // The page control spans the client area between the top strip and the bottom panel, with 4
  // pixels of margin at each side.
  Pages = Make<TbsSkinPageControl>(this, "Pages", 4, 8, kClientWidth - 8, kClientHeight - 58);
  Pages->SetImages(ImageList1);
  // The three arrays are parallel by index, and their order is the order of the tabs. The pointers
  // to fields let one loop store each new sheet in its named member.
  TbsSkinTabSheet** sheets[kPageCount] = {&ResizePage,  &FlipPage, &CropPage, &CanvasPage,    &DepthPage,
                                          &EffectsPage, &DPIPage,  &TextPage, &WatermarkPage, &ShadowPage};
  const char* names[kPageCount] = {"ResizePage",  "FlipPage", "CropPage", "CanvasPage",    "DepthPage",
                                   "EffectsPage", "DPIPage",  "TextPage", "WatermarkPage", "ShadowPage"};
  // Captions do not always match the field names: FlipPage is shown as "Rotate" and ShadowPage as
  // "Border".
  const char* captions[kPageCount] = {"Resize", "Rotate", "Crop", "Canvas",    "Colour depth",
                                      "Colour", " DPI",   "Text", "Watermark", "Border"};
  for (int32_t i = 0; i < kPageCount; ++i) {
    auto* sheet = new TbsSkinTabSheet(this);
    sheet->SetName(names[i]);
    sheet->SetPageControl(Pages);
    sheet->SetCaption(captions[i]);
    // Every tab starts with image 0, the grey one.
    sheet->SetImageIndex(0);
    *sheets[i] = sheet;
  }
  // The page builders run only after the loop, because each one uses its page field as the parent
  // for its controls, and those fields are empty until the loop fills them.
  BuildResizePage();
  BuildFlipPage();
  BuildCropPage();
  BuildCanvasPage();
  BuildDepthPage();
  BuildEffectsPage();
  BuildDPIPage();
  BuildTextPage();
  BuildWatermarkPage();
  BuildBorderPage();
  // The Resize tab is the one in front when the window first opens.
  Pages->SetActivePage(ResizePage);
}

void TAdvancedOptionsWindow::BuildResizePage() {
  TWinControl* p = ResizePage;
  // Each page opens with a master check at kLeft, kTop, and the options under it are indented at
  // kIndent or kIndent2.
  ChkApplyResize = MakeCheck(p, "ChkApplyResize", kLeft, kTop, "Resize the images");
  // Each way of sizing stands above its own fields, and Tab follows them
  // in reading order: the ways are made with their fields, row by row.
  ChkInPixel = MakeCheck(p, "ChkInPixel", kIndent, Row(1), "In pixels", 1);
  Label[1] = MakeLabel(p, 1, kIndent2, Row(2) + 4, "Width:");
  ResizeWidth = MakeSpin(p, "ResizeWidth", kField, Row(2));
  // The same size list as the crop and canvas pages, set beside the width field on the same row.
  StandardSize = MakeCombo(p, "StandardSize", kField + 90, Row(2), kSizes, 130);
  Label[2] = MakeLabel(p, 2, kIndent2, Row(3) + 4, "Height:");
  ResizeHeight = MakeSpin(p, "ResizeHeight", kField, Row(3));
  // the second column clears the longest text of the first
  const int32_t column2 = kIndent2 + 230;
  ResizeChkAspect = MakeCheck(p, "ResizeChkAspect", kIndent2, Row(4), "Keep the aspect ratio");
  ResizeChkSwitchWH = MakeCheck(p, "ResizeChkSwitchWH", column2, Row(4), "Swap width and height for portraits");
  ResizeChkSmartCropping = MakeCheck(p, "ResizeChkSmartCropping", kIndent2, Row(5), "Fill the size and crop the rest");
  ResizeChkLarger = MakeCheck(p, "ResizeChkLarger", column2, Row(5), "Only images larger than the size");
  // The trailing 1 is shared by "In pixels", "In percent" and "By one side", which marks these
  // three checks as one set of choices.
  ChkInPercentage = MakeCheck(p, "ChkInPercentage", kIndent, Row(6), "In percent", 1);
  Label[28] = MakeLabel(p, 28, kIndent2, Row(7) + 4, "Percentage:");
  ResizePercentage = MakeFloatSpin(p, "ResizePercentage", kField, Row(7), 2);
  // The percent sign sits 74 pixels right of the field's left edge, and the preset list sits 16
  // pixels further right, at kField + 90.
  Label[29] = MakeLabel(p, 29, kField + 74, Row(7) + 4, "%");
  StandardPercentage = MakeCombo(p, "StandardPercentage", kField + 90, Row(7),
                                 {"Choose a percentage", "25 %", "50 % (half)", "150 %", "200 % (double)", "250 %",
                                  "300 % (triple)", "400 %", "500 %"},
                                 150);
  // This row and the next carry one sentence across the row: side, "exactly equal to", a size,
  // "pixels", and then a list of preset sizes.
  ChkSmartResize = MakeCheck(p, "ChkSmartResize", kIndent, Row(8), "By one side", 1);
  Label[30] = MakeLabel(p, 30, kIndent2, Row(9) + 4, "Side:");
  SmartNo = MakeCombo(p, "SmartNo", kField, Row(9), {"Width", "Height", "Longer side", "Shorter side"}, 110);
  // Room for the words in the widest skin font.
  Label[31] = MakeLabel(p, 31, kField + 120, Row(9) + 4, "exactly equal to");
  SmartSize = MakeSpin(p, "SmartSize", kField + 236, Row(9));
  Label[33] = MakeLabel(p, 33, kField + 310, Row(9) + 4, "pixels");
  SmartStandardSize = MakeCombo(
      p, "SmartStandardSize", kField + 360, Row(9),
      {"Choose a size", "100", "120", "160",  "200",  "320",  "400",  "480",  "600",          "640",
       "768",           "800", "900", "1024", "1200", "1280", "1600", "2000", "Screen width", "Screen height"},
      120);
  // This label has no +4 offset because it sits in a row of its own and has no field to line up
  // with.
  Label[32] = MakeLabel(p, 32, kIndent2, Row(10), "The aspect ratio is always kept.");
  // Row 11 is left empty, which sets the algorithm choice apart from the sizing options.
  Label[3] = MakeLabel(p, 3, kLeft, Row(12) + 4, "Algorithm:");
  ResizeFilterList = MakeCombo(p, "ResizeFilterList", kField, Row(12),
                               {"None", "Bell", "Bicubic", "Bilinear", "BSpline", "FastLinear", "Hermite",
                                "Lanczos3 (Default)", "Linear", "Mitchell", "Nearest", "Triangle"},
                               200);
}

// From row 2 on, each row drops 6 more pixels (offsets +6, +12, +18, +24), which gives room for
// the 24-pixel arrows beside the checks.
void TAdvancedOptionsWindow::BuildFlipPage() {
  TWinControl* p = FlipPage;
  ChkApplyFlip = MakeCheck(p, "ChkApplyFlip", kLeft, kTop, "Flip and rotate the images");
  ImageH = MakeArrow(p, "ImageH", kIndent, Row(1), 0);
  ChkFlipH = MakeCheck(p, "ChkFlipH", kIndent + 32, Row(1), "Flip horizontally");
  ImageV = MakeArrow(p, "ImageV", kIndent, Row(2) + 6, 1);
  ChkFlipV = MakeCheck(p, "ChkFlipV", kIndent + 32, Row(2) + 6, "Flip vertically");
  ChkRotate = MakeCheck(p, "ChkRotate", kIndent + 32, Row(3) + 12, "Rotate");
  // The clockwise option uses Kind 3 and the counter-clockwise option Kind 2. The checks sit 32
  // pixels right of their arrows, so the checks for the three angles line up in one column.
  Image90 = MakeArrow(p, "Image90", kIndent2 + 32, Row(4) + 12, 3);
  // The trailing 2 is shared by the three angle checks, which marks them as one set of choices,
  // apart from the sizing set that uses 1.
  Chk90 = MakeCheck(p, "Chk90", kIndent2 + 64, Row(4) + 12, "90 degrees clockwise", 2);
  Image180 = MakeArrow(p, "Image180", kIndent2 + 32, Row(5) + 18, 4);
  Chk180 = MakeCheck(p, "Chk180", kIndent2 + 64, Row(5) + 18, "180 degrees", 2);
  Image_90 = MakeArrow(p, "Image_90", kIndent2 + 32, Row(6) + 24, 2);
  Chk270 = MakeCheck(p, "Chk270", kIndent2 + 64, Row(6) + 24, "-90 degrees (counter-clockwise)", 2);
}

void TAdvancedOptionsWindow::BuildCropPage() {
  TWinControl* p = CropPage;
  ChkApplyCrop = MakeCheck(p, "ChkApplyCrop", kLeft, kTop, "Crop the images");
  ChkCropInPixels = MakeCheck(p, "ChkCropInPixels", kIndent, Row(1), "In pixels", 1);
  ChkCropInPaper = MakeCheck(p, "ChkCropInPaper", kIndent + 150, Row(1), "Paper size", 1);
  ChkCropInRatio = MakeCheck(p, "ChkCropInRatio", kIndent + 300, Row(1), "Aspect ratio", 1);
  Label[7] = MakeLabel(p, 7, kIndent2, Row(2) + 4, "Width");
  Label[6] = MakeLabel(p, 6, kIndent2 + 100, Row(2) + 4, "Height");
  // The pixel, paper and ratio fields for the width are stacked in exactly the same place, one
  // field per sizing way, and the same holds for the three height fields at kIndent2 + 100.
  CropW = MakeSpin(p, "CropW", kIndent2, Row(3));
  CropPW = MakeFloatSpin(p, "CropPW", kIndent2, Row(3), 2);
  CropRW = MakeFloatSpin(p, "CropRW", kIndent2, Row(3), 2);
  Label[4] = MakeLabel(p, 4, kIndent2 + 80, Row(3) + 4, "x");
  CropH = MakeSpin(p, "CropH", kIndent2 + 100, Row(3));
  CropPH = MakeFloatSpin(p, "CropPH", kIndent2 + 100, Row(3), 2);
  CropRH = MakeFloatSpin(p, "CropRH", kIndent2 + 100, Row(3), 2);
  // The size list and the unit list are also created at the same spot.
  StandardSize2 = MakeCombo(p, "StandardSize2", kIndent2 + 190, Row(3), kSizes, 130);
  CropUnit = MakeCombo(p, "CropUnit", kIndent2 + 190, Row(3), {"Inch", "Centimetre"}, 110);
  // The extra 8 pixels leave a gap under the width and height fields; the X and Y labels sit 4
  // pixels lower than their fields, like the other labels.
  CropUseXY = MakeCheck(p, "CropUseXY", kIndent2, Row(4) + 8, "From the top-left corner at");
  Label[52] = MakeLabel(p, 52, kIndent2 + 200, Row(4) + 12, "X:");
  CropX = MakeSpin(p, "CropX", kIndent2 + 220, Row(4) + 8);
  Label[53] = MakeLabel(p, 53, kIndent2 + 300, Row(4) + 12, "Y:");
  CropY = MakeSpin(p, "CropY", kIndent2 + 320, Row(4) + 8);
  CropChkSwitchWH = MakeCheck(p, "CropChkSwitchWH", kIndent, Row(6), "Swap width and height for portraits");
  CropLossless = MakeCheck(p, "CropLossless", kIndent, Row(7), "Crop JPEG files without loss when possible");
}

void TAdvancedOptionsWindow::BuildCanvasPage() {
  TWinControl* p = CanvasPage;
  ChkApplyReCanvas = MakeCheck(p, "ChkApplyReCanvas", kLeft, kTop, "Change the canvas size");
  ChkCanvasPixels = MakeCheck(p, "ChkCanvasPixels", kIndent, Row(1), "In pixels", 1);
  ChkCanvasPercentage = MakeCheck(p, "ChkCanvasPercentage", kIndent + 150, Row(1), "In percent", 1);
  ChkExpand = MakeCheck(p, "ChkExpand", kIndent + 300, Row(1), "Expand by");
  Label[8] = MakeLabel(p, 8, kIndent2, Row(2) + 4, "New canvas width:");
  // The pixel and percent fields for the width share one place, and so do the two height fields on
  // the next row.
  ReCanvasW = MakeSpin(p, "ReCanvasW", kField + 30, Row(2));
  ReCanvasW2 = MakeFloatSpin(p, "ReCanvasW2", kField + 30, Row(2), 2);
  Label[34] = MakeLabel(p, 34, kField + 104, Row(2) + 4, "%");
  CanWAlign = MakeCombo(p, "CanWAlign", kField + 124, Row(2), {"Left", "Right", "Both sides"}, 110);
  Label[9] = MakeLabel(p, 9, kIndent2, Row(3) + 4, "New canvas height:");
  ReCanvasH = MakeSpin(p, "ReCanvasH", kField + 30, Row(3));
  ReCanvasH2 = MakeFloatSpin(p, "ReCanvasH2", kField + 30, Row(3), 2);
  Label[35] = MakeLabel(p, 35, kField + 104, Row(3) + 4, "%");
  CanHAlign = MakeCombo(p, "CanHAlign", kField + 124, Row(3), {"Top", "Bottom", "Both sides"}, 110);
  // This list lies on row 2 at the same x as CanWAlign, so it overlaps the width alignment list.
  StandardSize3 = MakeCombo(p, "StandardSize3", kField + 124, Row(2), kSizes, 130);
  Label[10] = MakeLabel(p, 10, kIndent2, Row(4) + 8, "Background colour:");
  // The colour panel is set 4 pixels lower and its label 8 pixels lower than the row's top, which
  // lines the label up with the panel in the same way as the other label and field pairs.
  ReCanvasBackgroundColor = MakeColorPanel(p, "ReCanvasBackgroundColor", kField + 30, Row(4) + 4, 0);
  ChkPortrait = MakeCheck(p, "ChkPortrait", kIndent, Row(6), "Swap width and height for portraits");
}

void TAdvancedOptionsWindow::BuildDepthPage() {
  TWinControl* p = DepthPage;
  ChkApplyColorDepth = MakeCheck(p, "ChkApplyColorDepth", kLeft, kTop, "Change the colour depth");
  TbsSkinCheckRadioBox** boxes[] = {&ChkColor167, &ChkColor256, &ChkColor128, &ChkColor64, &ChkColor32,
                                    &ChkColor16,  &ChkColor8,   &ChkColor4,   &ChkColor2};
  const char* names[] = {"ChkColor167", "ChkColor256", "ChkColor128", "ChkColor64", "ChkColor32",
                         "ChkColor16",  "ChkColor8",   "ChkColor4",   "ChkColor2"};
  const char* captions[] = {"16.7 million colours (24-bit)",
                            "256 colours (8-bit)",
                            "128 colours (7-bit)",
                            "64 colours (6-bit)",
                            "32 colours (5-bit)",
                            "16 colours (4-bit)",
                            "8 colours (3-bit)",
                            "4 colours (2-bit)",
                            "2 colours (1-bit)"};
  // The count of 9 matches the length of the three parallel arrays. Each option gets its own row,
  // from row 1 to row 9, and all of them share the same trailing 1.
  for (int32_t i = 0; i < 9; ++i) *boxes[i] = MakeCheck(p, names[i], kIndent, Row(1 + i), captions[i], 1);
}

void TAdvancedOptionsWindow::BuildEffectsPage() {
  TWinControl* p = EffectsPage;
  ChkApplyColorEffects = MakeCheck(p, "ChkApplyColorEffects", kLeft, kTop, "Adjust the colours");
  // Each entry ties the address of a member to the name and label text for its spin field, so one
  // loop can create all ten fields and store them.
  struct {
    TbsSkinSpinEdit** Edit;
    const char *Name, *Caption;
  } edits[] = {{&BrightEdit, "BrightEdit", "Brightness:"},
               {&ContrastEdit, "ContrastEdit", "Contrast:"},
               {&GammaEdit, "GammaEdit", "Gamma:"},
               {&HueEdit, "HueEdit", "Hue:"},
               {&SaturationEdit, "SaturationEdit", "Saturation:"},
               {&LightnessEdit, "LightnessEdit", "Lightness:"},
               {&RedEdit, "RedEdit", "Red:"},
               {&GreenEdit, "GreenEdit", "Green:"},
               {&BlueEdit, "BlueEdit", "Blue:"},
               {&SharpEdit, "SharpEdit", "Sharpen / blur:"}};
  for (int32_t i = 0; i < 10; ++i) {
    // The first five entries fill rows 1 to 5 at kIndent and the next five fill rows 1 to 5 at x
    // 400. For example, i = 7 (Green) gives x 400 and Row(3).
    const int32_t x = i < 5 ? kIndent : 400, y = Row(1 + i % 5);
    Label[11 + i] = MakeLabel(p, 11 + i, x, y + 4, edits[i].Caption);
    *edits[i].Edit = i == 2 ? MakeFloatSpin(p, edits[i].Name, x + 110, y, 2) : MakeSpin(p, edits[i].Name, x + 110, y);
    // Each field gets a small "x" button 186 pixels to the right of its label. Both its name and
    // its tag carry the number i + 1, from 1 to 10, which is also its index in R.
    R[i + 1] = MakeButton(p, "R" + std::to_string(i + 1), x + 186, y + 1, 20, 20, "x");
    R[i + 1]->SetTag(i + 1);
  }
  // Gamma is set here, after the loop has created it, to steps of 0.01 and a starting value of 1.
  GammaEdit->SetIncrement(0.01);
  GammaEdit->SetValue(1);
  // The effect checks start at row 7, which leaves row 6 empty below the two five-row columns of
  // fields.
  ChkGrayScale = MakeCheck(p, "ChkGrayScale", kIndent, Row(7), "Grey scale");
  ChkNegative = MakeCheck(p, "ChkNegative", kIndent + 150, Row(7), "Negative");
  ChkSepia = MakeCheck(p, "ChkSepia", kIndent + 300, Row(7), "Sepia");
  ChkAdjustBeforeResize = MakeCheck(p, "ChkAdjustBeforeResize", kIndent, Row(8), "Adjust the colours before resizing");
  // Row 9 is skipped, so the two buttons sit apart from the checks above.
  BntEffectsReset = MakeButton(p, "BntEffectsReset", kIndent, Row(10), 110, 25, "Reset colours");
  BntEffectsPreview = MakeButton(p, "BntEffectsPreview", kIndent + 120, Row(10), 110, 25, "Preview...");
}

void TAdvancedOptionsWindow::BuildDPIPage() {
  TWinControl* p = DPIPage;
  ChkApplyDPI = MakeCheck(p, "ChkApplyDPI", kLeft, kTop, "Set the resolution");
  Label[36] = MakeLabel(p, 36, kIndent, Row(1) + 4, "Horizontal DPI:");
  DPIX = MakeSpin(p, "DPIX", kField, Row(1));
  Label[37] = MakeLabel(p, 37, kIndent, Row(2) + 4, "Vertical DPI:");
  DPIY = MakeSpin(p, "DPIY", kField, Row(2));
}

void TAdvancedOptionsWindow::BuildButtons() {
  // The buttons are parented to the window rather than the bottom panel, and this y puts them 10
  // pixels below the top of that 46-pixel panel.
  const int32_t y = kClientHeight - 36;
  // The four left buttons are 100 pixels wide and start 108 pixels apart, so each gap is 8 pixels:
  // x 8, 116, 224 and 332.
  BntPreview = MakeButton(this, "BntPreview", 8, y, 100, 25, "Preview");
  LoadFromFile = MakeButton(this, "LoadFromFile", 116, y, 100, 25, "Load...");
  SaveToFile = MakeButton(this, "SaveToFile", 224, y, 100, 25, "Save...");
  ResetAll = MakeButton(this, "ResetAll", 332, y, 100, 25, "Reset all");
  // Cancel ends 8 pixels from the right edge and OK ends 8 pixels left of Cancel, so the pair
  // stays right-aligned whatever kClientWidth is.
  BntOK = MakeButton(this, "BntOK", kClientWidth - 184, y, 84, 25, "OK");
  BntCancel = MakeButton(this, "BntCancel", kClientWidth - 92, y, 84, 25, "Cancel");
  // As the default button, OK is the one that Enter triggers.
  BntOK->SetDefault(true);
  // Among the controls built in this document, only OK and Cancel have their click handlers bound
  // here; both lambdas capture the window.
  BntOK->OnClick = [this](TObject* S) { BntOKClick(S); };
  BntCancel->OnClick = [this](TObject* S) { BntCancelClick(S); };
}
