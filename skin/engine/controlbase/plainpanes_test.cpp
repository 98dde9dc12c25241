/*
 * Tests that plain list, tree and memo panes take a skin's content colours through
 * FollowSkinColors and PaneColorsOf. A colour table checks the derived unfocused selection. A
 * fixture form holds a list, a tree, a memo and an edit that takes the focus away. Pixels read
 * back from its windows check the faces, the item text, the selections and a list row's sub-item.
 * Under a dark skin they also check the list's edge, header and scroll bar. Skin changes reach the
 * panes through the form's TbsSkinForm on WM_SKIN_CHANGE.
 */
#include "skin/engine/controlbase/plainpanes.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/syscolors.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/vcl_testing.h"
#include "skin/controls/testkit/skinkit.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/form/skinform.h"

namespace {

using SkinKit::Rgb;

// Turns a system colour index into its RGB value, so it compares equal to pixels read back.
TColor Solid(TColor C) { return TColor(ColorToRGB(C)); }

// Worked rows. White and black halve to grey 127, whose luminance of about 0.21 lies above 0.1791,
// so the ink is black. Black and grey 128 halve to 64, whose luminance of about 0.05 lies below
// it, so the ink is white.
TEST(PaneColors, TheUnfocusedSelectionLiesHalfwayInTheInkThatReadsOnIt) {
  struct TCase {
    TColor Face, Text, Halfway, Ink;
  };
  const TCase cases[] = {
      {clWhite, clBlack, Rgb(127, 127, 127), clBlack},                     // the system's
      {Rgb(31, 34, 39), Rgb(232, 234, 237), Rgb(131, 134, 138), clBlack},  // a dark pane
      {clBlack, Rgb(128, 128, 128), Rgb(64, 64, 64), clWhite},             // grey on black
  };
  for (const TCase& c : cases) {
    auto skin = CreateKitSkinData(nullptr);
    skin->SkinColors.CWindow = c.Face;
    skin->SkinColors.CWindowText = c.Text;
    const TbsPaneColors colours = PaneColorsOf(skin.get());
    EXPECT_EQ(Solid(colours.InactiveSelection), c.Halfway) << c.Face;
    EXPECT_EQ(Solid(colours.InactiveSelectionText), c.Ink) << c.Face;
  }
  // Without a skin, or with one not loaded, the system's colours.
  TbsSkinData empty(nullptr);
  // Both a null pointer and skin data that holds no loaded skin give the system's colours.
  for (TbsSkinData* none : {static_cast<TbsSkinData*>(nullptr), &empty}) {
    const TbsPaneColors c = PaneColorsOf(none);
    EXPECT_EQ(c.Face, clWindow);
    EXPECT_EQ(c.Text, clWindowText);
    EXPECT_EQ(c.Selection, clHighlight);
    EXPECT_EQ(c.SelectionText, clHighlightText);
  }
}

// A form with a list, a tree and a memo, the form component handing it the
// skin changes, and a skin whose content colours the test sets.
class PlainPanes : public TVclTest {
 protected:
  // The TbsSkinForm on the form passes skin changes on to the panes that follow a skin.
  PlainPanes() : Form(std::make_unique<TForm>(nullptr)), Skin(CreateKitSkinData(nullptr)) {
    Form->SetBounds(0, 0, 620, 260);
    new TbsSkinForm(Form.get());
    List = new TListView(Form.get());
    List->SetParent(Form.get());
    List->SetBounds(0, 0, 260, 200);
    List->SetViewStyle(TViewStyle::vsReport);
    // Keeps the selection shown while the pane lacks the focus, so the unfocused colours can be
    // read.
    List->SetHideSelection(false);
    for (const char* caption : {"Name", "Size"}) {
      TListColumn* column = List->Columns()->Add();
      column->SetCaption(caption);
      column->SetWidth(100);
    }
    for (const char* name : {"alpha.jpg", "beta.png"}) {
      TListItem* item = List->Items()->Add();
      item->SetCaption(name);
      item->SubItems()->Add("12 KB");
    }
    Tree = new TTreeView(Form.get());
    Tree->SetParent(Form.get());
    Tree->SetBounds(270, 0, 160, 200);
    Tree->SetHideSelection(false);
    for (const char* name : {"gamma.gif", "delta.bmp"}) Tree->Items()->AddChild(nullptr, name);
    Memo = new TMemo(Form.get());
    Memo->SetParent(Form.get());
    Memo->SetBounds(440, 0, 160, 200);
    Memo->Lines()->SetText("epsilon");
    Other = new TEdit(Form.get());
    Other->SetParent(Form.get());
    Other->SetBounds(0, 220, 100, 21);
    Form->Show();
    // Item 1 of the list and the tree's second node are selected; Pump lets the panes paint before
    // any test reads them.
    List->Items()->Item(1)->SetSelected(true);
    Tree->SetSelected(Tree->Items()->GetFirstNode()->GetNextSibling());
    Pump();
  }
  // Destroys the form and its panes while the skin still exists; member order alone would destroy
  // the skin first.
  ~PlainPanes() override { Form.reset(); }

  void SetSkinColours(TColor Face, TColor Text, TColor Selection, TColor SelectionText) {
    Skin->SkinColors.CWindow = Face;
    Skin->SkinColors.CWindowText = Text;
    Skin->SkinColors.CHighLight = Selection;
    Skin->SkinColors.CHighLightText = SelectionText;
  }

  // True if any pixel of R has exactly colour C.
  static bool Holds(TBitmap& Shot, const TRect& R, TColor C) {
    for (int32_t y = R.Top; y < R.Bottom; ++y)
      for (int32_t x = R.Left; x < R.Right; ++x)
        if (Shot.Canvas()->Pixels(x, y) == C) return true;
    return false;
  }

  // Each pane's face and text, and its selected item's ground and text, in
  // Expected: with the pane focused when Focused, else with the edit.
  void ExpectColours(const TbsPaneColors& Expected, bool Focused, const String& Where) {
    SCOPED_TRACE(Where);
    // The selection's ground and ink depend on whether the pane holds the focus.
    const TColor ground = Solid(Focused ? Expected.Selection : Expected.InactiveSelection);
    const TColor ink = Solid(Focused ? Expected.SelectionText : Expected.InactiveSelectionText);
    const TColor face = Solid(Expected.Face), text = Solid(Expected.Text);
    struct TItem {
      TWinControl* Pane;
      TRect Plain, Selected;
    };
    // The selected row's full bounds, used below to find its second column.
    const TRect size = List->Items()->Item(1)->DisplayRect(TDisplayCode::drBounds);
    const TItem items[] = {
        {List, List->Items()->Item(0)->DisplayRect(TDisplayCode::drLabel),
         List->Items()->Item(1)->DisplayRect(TDisplayCode::drLabel)},
        {Tree, Tree->Items()->GetFirstNode()->DisplayRect(true),
         Tree->Items()->GetFirstNode()->GetNextSibling()->DisplayRect(true)},
    };
    for (const TItem& item : items) {
      SCOPED_TRACE(item.Pane->ClassName());
      (Focused ? item.Pane : static_cast<TWinControl*>(Other))->SetFocus();
      Pump();
      std::unique_ptr<TBitmap> shot = WindowPixels(item.Pane->Handle(), false);
      ASSERT_TRUE(shot);
      // A point 8 pixels in from the client's bottom-right corner lies below the items, on the
      // pane's face.
      EXPECT_EQ(shot->Canvas()->Pixels(item.Pane->ClientWidth() - 8, item.Pane->ClientHeight() - 8), face);
      EXPECT_TRUE(Holds(*shot, item.Plain, text)) << "an item's text";
      // A pixel just inside the selected label's top-right shows the selection's ground rather
      // than its text.
      EXPECT_EQ(shot->Canvas()->Pixels(item.Selected.Right - 3, item.Selected.Top + 1), ground) << "the selection";
      EXPECT_TRUE(Holds(*shot, item.Selected, ink)) << "the selected item's text";
      if (item.Pane == List) {
        // The second column, 100 pixels into the row, holds the sub-item. Without row select its
        // text stays in the pane's text colour beside the selection.
        EXPECT_TRUE(Holds(*shot, TRect{size.Left + 104, size.Top, size.Left + 196, size.Bottom}, text))
            << "the selected row's size, beside its selection";
      }
      // Screenshots are kept only for the dark case.
      if (Where == "dark") {
        EXPECT_TRUE(SavePng(*shot, (ArtifactDir() / ("plainpane-" + String(item.Pane->ClassName()) + "-" +
                                                     (Focused ? "focused" : "unfocused") + ".png"))
                                       .string()));
      }
    }
    // The memo has no selection to check, so it is read once with its face and text.
    std::unique_ptr<TBitmap> memo = WindowPixels(Memo->Handle(), false);
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->Canvas()->Pixels(Memo->ClientWidth() - 8, Memo->ClientHeight() - 8), face);
    EXPECT_TRUE(Holds(*memo, TRect{0, 0, 60, 20}, text)) << "the memo's text";
  }

  std::unique_ptr<TForm> Form;
  std::unique_ptr<TbsSkinData> Skin;
  TListView* List = nullptr;
  TTreeView* Tree = nullptr;
  TMemo* Memo = nullptr;
  TEdit* Other = nullptr;
};

// The panes take the skin's content colours when they start to follow it,
// again on each skin change their form goes through, and the system's when
// they follow none or the skin goes.
TEST_F(PlainPanes, FollowTheSkinThroughItsChangesAndBackToTheSystem) {
  // A dark face with light text, a blue selection and white selected text.
  SetSkinColours(Rgb(31, 34, 39), Rgb(232, 234, 237), Rgb(42, 108, 203), clWhite);
  for (TWinControl* pane : std::initializer_list<TWinControl*>{List, Tree, Memo}) FollowSkinColors(pane, Skin.get());
  Pump();
  for (bool focused : {true, false}) ExpectColours(PaneColorsOf(Skin.get()), focused, "dark");

  SetSkinColours(Rgb(255, 250, 235), Rgb(40, 30, 20), Rgb(245, 199, 126), Rgb(40, 30, 20));
  // The changed colours reach the panes only through this skin change message.
  Skin->SendSkinMessage(WM_SKIN_CHANGE);
  Pump();
  for (bool focused : {true, false}) ExpectColours(PaneColorsOf(Skin.get()), focused, "light");

  // Following nil takes each pane back to the system's colours.
  FollowSkinColors(List, nullptr);
  FollowSkinColors(Tree, nullptr);
  FollowSkinColors(Memo, nullptr);
  Pump();
  ExpectColours(PaneColorsOf(nullptr), true, "no skin");

  // Following the skin again, then losing it.
  for (TWinControl* pane : std::initializer_list<TWinControl*>{List, Tree, Memo}) FollowSkinColors(pane, Skin.get());
  // Freeing the skin lets each link see the removal and recolour to the system's colours; this is
  // checked unfocused.
  Skin.reset();
  Pump();
  ExpectColours(PaneColorsOf(nullptr), false, "skin gone");
}

// Under a dark skin a list's column header, its sunken edge and its scroll
// bar are dark too: no light band of the system's colours round or over
// the dark rows.
TEST_F(PlainPanes, AListsHeaderEdgeAndBarTakeADarkSkinsColours) {
  SetSkinColours(Rgb(31, 34, 39), Rgb(232, 234, 237), Rgb(42, 108, 203), clWhite);
  Skin->SkinColors.CBtnFace = Rgb(56, 60, 67);
  Skin->SkinColors.CBtnText = Rgb(232, 234, 237);
  Skin->SkinColors.CBtnHighLight = Rgb(71, 76, 84);
  // Thirty more rows make the list tall enough to show a vertical scroll bar.
  for (int32_t i = 0; i < 30; ++i) List->Items()->Add()->SetCaption("more" + IntToStr(i));
  FollowSkinColors(List, Skin.get());
  Pump();
  // The spots sit on the edge at x 0 and x w - 1, so this shot must take in the whole window and
  // not only the client area.
  std::unique_ptr<TBitmap> shot = WindowPixels(List->Handle(), true);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(SavePng(*shot, (ArtifactDir() / "plainpane-list-dark-frame.png").string()));
  TRect header;
  GetWindowRect(List->HeaderHandle(), &header);
  TRect list;
  GetWindowRect(List->Handle(), &list);
  // top is the header's offset inside the list window. bar lies 8 pixels inside the two-pixel edge
  // on the right, within the vertical scroll bar.
  const int32_t w = shot->Width(), h = shot->Height(), top = header.Top - list.Top, bar = w - 2 - 8;
  const struct {
    const char* What;
    int32_t X, Y;
  } spots[] = {{"the edge's outer left", 0, h / 2},
               {"the edge's inner left", 1, h / 2},
               {"the edge's outer top", w / 2, 0},
               {"the edge's inner bottom", w / 2, h - 2},
               {"the edge's outer right", w - 1, h / 2},
               {"a header section", 90, top + 3},
               {"the header's bottom line", 90, top + header.Height() - 1},
               {"the header beyond its sections", 230, top + 3},
               {"the scroll bar's track", bar, h / 2},
               {"the scroll bar's arrow", bar - 6, h - 4}};
  for (const auto& spot : spots) {
    const TColor c = shot->Canvas()->Pixels(spot.X, spot.Y);
    // A channel sum below 450 means the spot averages under 150 per channel, so it is dark.
    EXPECT_LT(GetRValue(c) + GetGValue(c) + GetBValue(c), 3 * 150) << spot.What << " " << IntToHex(c, 6);
  }
}

}  // namespace
