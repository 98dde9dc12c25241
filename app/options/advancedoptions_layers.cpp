// The pages of the three layers: text, watermark and border, each with the
// view its live preview draws into.
#include "app/options/advancedoptions.h"
#include "app/options/advancedoptions_make.h"
#include "imaging/views/view/imgview.h"
#include "skin/controls/skinpagecontrol.h"
#include "platform/vcl/stdctrls.h"
#include "skin/controls/skinedit.h"
#include "skin/engine/controlbase/plainpanes.h"
#include "skin/controls/slider.h"

using namespace advopt;

namespace {

TbsSkinSlider* MakeSlider(TWinControl* Parent, const String& Name, int32_t X, int32_t Y) {
  // The slider's limits come from the binding row with the control's own name, so the slider and
  // the stored option share one range. The step of 10 matches the wheel handlers set in
  // BindLayers.
  auto* s = Make<TbsSkinSlider>(Parent, Name, X, Y, 200, 30);
  double min = 0, max = 0;
  BoundRange(OptionsInfoBindings(), Name, min, max);
  s->SetMaxValue(int32_t(max));
  s->SetMinValue(int32_t(min));
  s->SetIncrement(10);
  return s;
}

// A framed panel holding a layer view that fills it.
TImgView* MakeView(TWinControl* Parent, const String& PanelName, TPanel*& Panel, const String& ViewName, int32_t X,
                   int32_t Y, int32_t W, int32_t H) {
  // Panel is an out parameter, so the caller's field is set as well as the view being returned.
  Panel = Make<TPanel>(Parent, PanelName, X, Y, W, H);
  Panel->SetBevelOuter(TBevelCut::bvLowered);
  Panel->SetCaption(String());
  // The view starts inset 1 pixel inside the lowered bevel and is then aligned to fill the panel.
  // SetUpLayerView later sizes its picture to the view.
  auto* view = Make<TImgView>(Panel, ViewName, 1, 1, W - 2, H - 2);
  view->SetAlign(TAlign::alClient);
  view->SetBackground(clWhite);
  view->ClearImage();
  return view;
}

}  // namespace

// Rows below the memo are placed from y = Row(1) + 102: the memo is 96 pixels high, so a 6-pixel
// gap is left under it.
void TAdvancedOptionsWindow::BuildTextPage() {
  TWinControl* p = TextPage;
  ChkApplyText = MakeCheck(p, "ChkApplyText", kLeft, kTop, "Add a text");
  MemoText = Make<TMemo>(p, "MemoText", kIndent, Row(1), 370, 96);
  // The memo has a font of its own in the skin's content colours: the
  // page's font, coloured for the skin's tab row, was light grey on white in
  // some skins.
  MemoText->Font()->SetName("Verdana");
  FollowSkinColors(MemoText, bsSkinForm1->SkinData());
  MemoText->Lines()->SetText("Sample");
  // A hidden label at the memo's place with the same text. SetName is needed because MakeLabel
  // takes an index, not a name.
  MemoText1 = MakeLabel(p, 0, kIndent, Row(1), "Sample");
  MemoText1->SetName("MemoText1");
  MemoText1->SetVisible(false);
  const int32_t y = Row(1) + 102;
  BntLeft = MakeButton(p, "BntLeft", kIndent, y, 60, 24, "Left");
  BntCenter = MakeButton(p, "BntCenter", kIndent + 64, y, 60, 24, "Centre");
  BntRight = MakeButton(p, "BntRight", kIndent + 128, y, 60, 24, "Right");
  TextInsertVariable = MakeButton(p, "TextInsertVariable", kIndent + 220, y, 150, 24, "Insert a variable...");
  BntTextFont = MakeButton(p, "BntTextFont", kIndent, y + 32, 80, 24, "Font...");
  FontStyleLabel = MakeLabel(p, 0, kIndent + 90, y + 36, String());
  // Tests look this label up by the name FontStyleLabel and read the size from its caption.
  FontStyleLabel->SetName("FontStyleLabel");
  Label[22] = MakeLabel(p, 22, kIndent, y + 70, "Position:");
  // The seven positions in this order. An out-of-range value in a loaded file selects the first or
  // the last entry.
  TextPositionList =
      MakeCombo(p, "TextPositionList", kIndent + 100, y + 66,
                {"Top left", "Top centre", "Top right", "Centre", "Bottom left", "Bottom centre", "Bottom right"}, 130);
  TextColor = MakeColorPanel(p, "TextColor", kIndent + 250, y + 66, 1);
  Label[23] = MakeLabel(p, 23, kIndent, y + 102, "Offset X, Y:");
  TextX = MakeSpin(p, "TextX", kIndent + 100, y + 98);
  TextY = MakeSpin(p, "TextY", kIndent + 180, y + 98);
  ChkTextShadow = MakeCheck(p, "ChkTextShadow", kIndent, y + 130, "Shadow");
  ChkTextUseBackGround = MakeCheck(p, "ChkTextUseBackGround", kIndent + 100, y + 130, "Background");
  TextBackground = MakeColorPanel(p, "TextBackground", kIndent + 210, y + 128, 1);
  ChkTextRound = MakeCheck(p, "ChkTextRound", kIndent + 270, y + 130, "Round");
  Label[25] = MakeLabel(p, 25, kIndent, y + 166, "Opacity:");
  // The slider and the spin edit beside it show one opacity; their change handlers keep the two in
  // step.
  TextTransparentSlide = MakeSlider(p, "TextTransparentSlide", kIndent + 70, y + 160);
  TextTransparentEdit = MakeSpin(p, "TextTransparentEdit", kIndent + 280, y + 164);
  // The live text preview, to the right of the controls at kViewX.
  ImgView1 = MakeView(p, "TextPanel", TextPanel, "ImgView1", kViewX, kTop, kViewW, 380);
}

void TAdvancedOptionsWindow::BuildWatermarkPage() {
  TWinControl* p = WatermarkPage;
  ChkApplyWatermark = MakeCheck(p, "ChkApplyWatermark", kLeft, kTop, "Add a watermark image");
  Label[5] = MakeLabel(p, 5, kIndent, Row(1) + 4, "Image file:");
  // With 250 pixels of width from kIndent + 80, the field ends at kIndent + 330, and the "..."
  // button starts 4 pixels later.
  ImageFileName = Make<TbsSkinCustomEdit>(p, "ImageFileName", kIndent + 80, Row(1), 250, kFieldH);
  // Only the button beside it chooses the picture; the field shows the
  // choice and says so.
  ImageFileName->SetReadOnly(true);
  // A read-only skinned edit writes in its default font's colour on its
  // default colour; a skin given before this keeps its field colours else.
  ImageFileName->Font()->SetColor(ImageFileName->DefaultFont()->Color());
  ImageFileName->SetHint("The picture chosen with the \"...\" button");
  ImageFileName->SetShowHint(true);
  BntWaterFN = MakeButton(p, "BntWaterFN", kIndent + 334, Row(1), 30, kFieldH, "...");
  Label[21] = MakeLabel(p, 21, kIndent, Row(2) + 4, "Position:");
  WaterPositionList =
      MakeCombo(p, "WaterPositionList", kIndent + 80, Row(2),
                {"Top left", "Top centre", "Top right", "Centre", "Bottom left", "Bottom centre", "Bottom right"}, 130);
  Label[26] = MakeLabel(p, 26, kIndent, Row(3) + 4, "Offset X, Y:");
  WaterX = MakeSpin(p, "WaterX", kIndent + 80, Row(3));
  WaterY = MakeSpin(p, "WaterY", kIndent + 160, Row(3));
  ChkWaterShadow = MakeCheck(p, "ChkWaterShadow", kIndent, Row(4), "Shadow");
  ChkWaterBackGround = MakeCheck(p, "ChkWaterBackGround", kIndent + 100, Row(4), "Background");
  ChkWaterRound = MakeCheck(p, "ChkWaterRound", kIndent + 210, Row(4), "Round");
  Label[27] = MakeLabel(p, 27, kIndent, Row(5) + 10, "Opacity:");
  WaterTransparentSlide = MakeSlider(p, "WaterTransparentSlide", kIndent + 70, Row(5) + 4);
  WaterTransparentEdit = MakeSpin(p, "WaterTransparentEdit", kIndent + 280, Row(5) + 8);
  ImgView2 = MakeView(p, "WaterPanel", WaterPanel, "ImgView2", kViewX, kTop, kViewW, 380);
}

void TAdvancedOptionsWindow::BuildBorderPage() {
  TWinControl* p = ShadowPage;
  ChkApplyBorder = MakeCheck(p, "ChkApplyBorder", kLeft, kTop, "Add a border");
  // Pointers to the member fields, so one loop can create Frame1..3, F1W..F3W and F1C..F3C.
  TbsSkinCheckRadioBox** frames[] = {&Frame1, &Frame2, &Frame3};
  TbsSkinSpinEdit** widths[] = {&F1W, &F2W, &F3W};
  TPanel** colours[] = {&F1C, &F2C, &F3C};
  for (int32_t i = 0; i < 3; ++i) {
    // The names become Frame1, F1W, F1C and so on; the binding rows find these controls by name.
    const String n = std::to_string(i + 1);
    const int32_t y = Row(1 + i);
    *frames[i] = MakeCheck(p, "Frame" + n, kIndent, y, "Frame " + n);
    // Label numbers run 41 and 42 for the first frame, 43 and 44 for the second, and 45 and 46 for
    // the third. The inner-frame labels use 47 to 51.
    Label[41 + 2 * i] = MakeLabel(p, 41 + 2 * i, kIndent + 90, y + 4, "Width:");
    *widths[i] = MakeSpin(p, "F" + n + "W", kIndent + 140, y);
    Label[42 + 2 * i] = MakeLabel(p, 42 + 2 * i, kIndent + 220, y + 4, "Colour:");
    *colours[i] = MakeColorPanel(p, "F" + n + "C", kIndent + 270, y, 2);
  }
  InFrame = MakeCheck(p, "InFrame", kIndent, Row(4) + 6, "Inner frame");
  Label[49] = MakeLabel(p, 49, kIndent + 20, Row(5) + 4, "Distance:");
  InFD = MakeSpin(p, "InFD", kIndent + 110, Row(5));
  Label[47] = MakeLabel(p, 47, kIndent + 200, Row(5) + 4, "Width:");
  InFW = MakeSpin(p, "InFW", kIndent + 260, Row(5));
  Label[48] = MakeLabel(p, 48, kIndent + 20, Row(6) + 4, "Colour:");
  InFC = MakeColorPanel(p, "InFC", kIndent + 110, Row(6), 2);
  Label[51] = MakeLabel(p, 51, kIndent + 200, Row(6) + 4, "Fill:");
  InFFC = MakeColorPanel(p, "InFFC", kIndent + 260, Row(6), 2);
  Label[50] = MakeLabel(p, 50, kIndent + 20, Row(7) + 4, "Fill transparency %:");
  InFO = MakeSpin(p, "InFO", kIndent + 170, Row(7));
  BorderShadow = MakeCheck(p, "BorderShadow", kIndent, Row(8) + 6, "Shadow");
  Label[24] = MakeLabel(p, 24, kIndent + 20, Row(9) + 4, "Radius:");
  RadiusEdit = MakeSpin(p, "RadiusEdit", kIndent + 110, Row(9));
  Label[38] = MakeLabel(p, 38, kIndent + 200, Row(9) + 4, "Depth:");
  DepthEdit = MakeSpin(p, "DepthEdit", kIndent + 260, Row(9));
  Label[39] = MakeLabel(p, 39, kIndent + 20, Row(10) + 4, "Background:");
  ShadowBK = MakeColorPanel(p, "ShadowBK", kIndent + 110, Row(10), 2);
  Label[40] = MakeLabel(p, 40, kIndent + 200, Row(10) + 4, "Shadow:");
  ShadowColor = MakeColorPanel(p, "ShadowColor", kIndent + 260, Row(10), 2);
  // The sample has no panel. RefreshBorderSample resets its bounds and zoom so the bordered
  // picture is centred within kViewW by kSampleH.
  Img3 = Make<TImgView>(p, "Img3", kViewX, kTop, kViewW, kSampleH);
  Img3->SetBackground(clWhite);
  Img3->ClearImage();
  BntReset2 = MakeButton(p, "BntReset2", kViewX, kTop + 350, 110, 25, "Reset border");
}
