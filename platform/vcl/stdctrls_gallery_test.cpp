// A gallery of the standard controls in their states, saved as a PNG for
// people to look at, with pixel probes of the parts that must show.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/drawframe.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stdctrls_testing.h"

namespace {

// Builds one form holding each standard control in several states, shows it, checks sample pixels
// of the parts that must be drawn, and saves a screenshot as a PNG in the artifact directory.
// Place creates each control with the same owner as its parent (or the parent itself when it has
// no owner), sets its parent and bounds, and sets a caption only when one is given. Handles and
// painting exist only after ShowForm, so every probe comes after it. Each state change (focus,
// select-all, BM_SETSTATE) is followed by Pump before pixels are read. When pngcheck is installed,
// the saved file is also checked with it.
class StdGallery : public TStdTest {};

template <class T>
T* Place(TWinControl* Parent, int32_t X, int32_t Y, int32_t W, int32_t H, const String& Caption = String()) {
  auto* c = new T(Parent->Owner() != nullptr ? Parent->Owner() : Parent);
  c->SetParent(Parent);
  c->SetBounds(X, Y, W, H);
  // An empty Caption sets nothing, so edits, lists and shapes keep their own text.
  if (!Caption.empty()) c->SetCaption(Caption);
  return c;
}

TEST_F(StdGallery, EveryControlInItsStates) {
  Form->SetBounds(20, 20, 620, 420);
  TForm* f = Form.get();
  auto* normal = Place<TButton>(f, 10, 10, 75, 25, "&Normal");
  auto* def = Place<TButton>(f, 95, 10, 75, 25, "Default");
  def->SetDefault(true);
  auto* pressed = Place<TButton>(f, 180, 10, 75, 25, "Pressed");
  auto* disabled = Place<TButton>(f, 265, 10, 75, 25, "Disabled");
  disabled->SetEnabled(false);
  auto* focused = Place<TButton>(f, 350, 10, 75, 25, "Focused");

  auto* cb1 = Place<TCheckBox>(f, 10, 45, 100, 17, "Unchecked");
  EXPECT_FALSE(cb1->Checked());
  auto* cb2 = Place<TCheckBox>(f, 115, 45, 100, 17, "Checked");
  cb2->SetChecked(true);
  auto* cb3 = Place<TCheckBox>(f, 220, 45, 100, 17, "Grayed");
  // AllowGrayed is turned on before the grayed state is requested.
  cb3->SetAllowGrayed(true);
  cb3->SetState(TCheckBoxState::cbGrayed);
  auto* cb4 = Place<TCheckBox>(f, 325, 45, 100, 17, "Disabled");
  cb4->SetChecked(true);
  cb4->SetEnabled(false);
  auto* rb1 = Place<TRadioButton>(f, 10, 70, 100, 17, "Radio on");
  rb1->SetChecked(true);
  Place<TRadioButton>(f, 115, 70, 100, 17, "Radio off");

  Place<TLabel>(f, 10, 95, 80, 17, "A &label");
  auto* dl = Place<TLabel>(f, 100, 95, 80, 17, "Disabled label");
  dl->SetEnabled(false);
  auto* st = Place<TStaticText>(f, 220, 95, 80, 17, "Static text");
  st->SetBorderStyle(TStaticBorderStyle::sbsSunken);

  auto* edit = Place<TEdit>(f, 10, 120, 150, 21);
  edit->SetText("Selected text");
  auto* ro = Place<TEdit>(f, 170, 120, 120, 21);
  ro->SetText("Read-only");
  ro->SetReadOnly(true);
  auto* de = Place<TEdit>(f, 300, 120, 120, 21);
  de->SetText("Disabled");
  de->SetEnabled(false);
  auto* memo = Place<TMemo>(f, 10, 150, 150, 70);
  memo->SetText("A memo with a few words that wrap\r\nand a second paragraph");

  auto* list = Place<TListBox>(f, 170, 150, 120, 70);
  for (const char* s : {"First", "Second", "Third"}) list->Items()->Add(s);
  list->SetItemIndex(1);
  auto* combo = Place<TComboBox>(f, 300, 150, 120, 21);
  combo->SetStyle(TComboBoxStyle::csDropDownList);
  for (const char* s : {"One", "Two"}) combo->Items()->Add(s);
  combo->SetItemIndex(0);
  auto* combo2 = Place<TComboBox>(f, 300, 180, 120, 21);
  combo2->SetText("Editable");

  auto* panel = Place<TPanel>(f, 10, 230, 150, 50, "Panel");
  panel->SetBevelInner(TBevelCut::bvLowered);
  auto* group = Place<TGroupBox>(f, 170, 230, 150, 80, "Group");
  Place<TCheckBox>(group, 10, 25, 100, 17, "Inside");
  auto* bevel = Place<TBevel>(f, 330, 230, 80, 40);
  bevel->SetShape(TBevelShape::bsFrame);
  auto* shape = Place<TShape>(f, 420, 230, 60, 40);
  shape->SetShape(TShapeType::stRoundRect);
  shape->Brush()->SetColor(clSkyBlue);

  ShowForm();
  // Focus has to come before SelectAll so that the edit draws its selection in the highlight
  // color.
  edit->SetFocus();
  edit->SelectAll();
  Pump();
  // BM_SETSTATE with 1 gives the button its pressed look without sending a click.
  pressed->Perform(BM_SETSTATE, 1, 0);
  Pump();

  // Probes while the edit has the focus: its selection, the default frame,
  // the pressed edge, the check mark, the panel's edges.
  EXPECT_GT(CountColor(edit->Handle(), Rect(0, 0, 100, 17), Rgb(clHighlight)), 0);
  // The default button's top-left pixel belongs to its outer window-frame border.
  EXPECT_EQ(PixelOf(def->Handle(), 0, 0), Rgb(clWindowFrame));
  EXPECT_EQ(PixelOf(pressed->Handle(), 0, 0), Rgb(clBtnShadow));
  EXPECT_EQ(PixelOf(normal->Handle(), 0, 0), Rgb(cl3DLight));
  // Rect(3, 5, 10, 12) is a 7 by 7 box of 49 pixels; the check mark must fill exactly 21 of them
  // in the probed color, whether the box is checked, grayed or disabled.
  EXPECT_EQ(CountColor(cb2->Handle(), Rect(3, 5, 10, 12), Rgb(clWindowText)), 21);
  EXPECT_EQ(CountColor(cb3->Handle(), Rect(3, 5, 10, 12), Rgb(clBtnShadow)), 21);
  EXPECT_EQ(CountColor(cb4->Handle(), Rect(3, 5, 10, 12), Rgb(clGrayText)), 21);
  // Row 25 is halfway down the 50-pixel panel: column 0 is the raised outer bevel and column 1 is
  // the lowered inner bevel.
  EXPECT_EQ(PixelOf(panel->Handle(), 0, 25), Rgb(clBtnHighlight));
  EXPECT_EQ(PixelOf(panel->Handle(), 1, 25), Rgb(clBtnShadow)) << "the lowered inner bevel";
  EXPECT_GT(CountColor(list->Handle(), list->ClientRect(), Rgb(clHighlight)), 0);
  EXPECT_GT(CountColor(rb1->Handle(), Rect(0, 0, 12, 17), Rgb(clWindowText)), 0);
  // The focused button shows focus dots 4 pixels in.
  focused->SetFocus();
  Pump();
  // Rect(4, 4, 71, 5) is one row 67 pixels wide, 4 pixels inside the top edge; fewer than 67
  // button-face pixels there means focus dots were drawn.
  EXPECT_LT(CountColor(focused->Handle(), Rect(4, 4, 71, 5), Rgb(clBtnFace)), 67);
  EXPECT_EQ(PixelOf(focused->Handle(), 0, 0), Rgb(clWindowFrame)) << "the focused button is the default";

  const std::filesystem::path dir = ArtifactDir();
  const std::filesystem::path file = dir / "vcl_std_gallery.png";
  // The form is captured only after every probe has passed, so the saved image shows the focused
  // button's final state.
  std::unique_ptr<TBitmap> shot = WindowPixels(Form->Handle(), true);
  ASSERT_TRUE(shot);
  ASSERT_TRUE(SavePng(*shot, file.string()));
  // The PNG check runs only when the tool is installed; its absence does not fail the test.
  if (std::filesystem::exists("/usr/bin/pngcheck")) {
    const String cmd = "/usr/bin/pngcheck -q '" + file.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "pngcheck " << file;
  }
}

}  // namespace
