/*
 * Tests for the skinned list view. Each test builds a list on a shown form through the fixture,
 * then links external skinned scroll bars or works on the hooked header. It then checks
 * visibility, ranges, pixels, colours and fonts against the native list's own scroll info and item
 * rectangles. Add creates the list with three columns, fills it, optionally applies a skin and
 * pumps messages so the native window settles before any check. Fill rebuilds the items and asks
 * the list to recompute its bars, so tests call it again after linking bars. The contact sheet
 * saves an image of lists, trees and rich edits under four skin sets.
 */
#include "skin/controls/skinlistview.h"

#include <gtest/gtest.h>

#include "platform/vcl/messages.h"
#include "skin/controls/bars_testing.h"
#include "skin/controls/skinrichedit.h"
#include "skin/controls/skintreeview.h"
#include "skin/controls/testkit/skinkit_bars.h"
#include "skin/controls/testkit/skinkit_edits.h"
#include "skin/controls/testkit/skinkit_lists.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skincontroldata.h"
#include "skin/engine/data/storedskin.h"

namespace {

using namespace SkinKit;

class SkinListView : public TSkinBarTest {
 public:
  // Builds a list on the shown form with three 80-pixel columns, so the columns span 240 of the
  // default 300-pixel width and a filler remains at the right. A null SkinData leaves the list
  // unskinned, which lets a test change a skin description first or keep native colours.
  TbsSkinCustomListView* Add(TbsSkinData* SkinData, TViewStyle Style, int32_t Items,
                             const TRect& R = TRect{10, 10, 310, 130}) {
    ShowForm();
    auto* l = new TbsSkinCustomListView(Form.get());
    l->SetParent(Form.get());
    l->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    l->SetViewStyle(Style);
    for (const char* c : {"Name", "Size", "Type of the file"}) {
      TListColumn* col = l->Columns()->Add();
      col->SetCaption(c);
      col->SetWidth(80);
    }
    // Items are added before the skin is set, and Pump runs afterwards so the native window has
    // processed everything before the caller reads it.
    Fill(l, Items);
    if (SkinData != nullptr) l->SetSkinData(SkinData);
    Pump();
    return l;
  }
  // Replaces every item: item i gets the caption "item" followed by 1000+i and one subitem of
  // i*10, so i = 3 gives "item 1003" and "30". CheckScrollBars then updates any linked bars to the
  // new count.
  static void Fill(TbsSkinCustomListView* L, int32_t Items) {
    L->Items()->Clear();
    for (int32_t i = 0; i < Items; ++i) {
      TListItem* item = L->Items()->Add();
      item->SetCaption("item " + std::to_string(1000 + i));
      item->SubItems()->Add(std::to_string(i * 10));
    }
    L->CheckScrollBars();
  }
  // An unlinked bar placed at x 320, to the right of the default list: 19 by 100 when vertical,
  // 100 by 19 when horizontal.
  TbsSkinScrollBar* Bar(TScrollBarKind Kind) {
    auto* b = new TbsSkinScrollBar(Form.get());
    b->SetKind(Kind);
    b->SetParent(Form.get());
    b->SetBounds(320, 10, Kind == TScrollBarKind::sbVertical ? 19 : 100, Kind == TScrollBarKind::sbVertical ? 100 : 19);
    return b;
  }
  // The native scroll state of C for SB_VERT or SB_HORZ, with range, page and positions all
  // requested.
  static SCROLLINFO Info(TWinControl* C, int32_t Kind) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(C->Handle(), Kind, &si);
    return si;
  }
  // The native list's own count of items per page, which the cases below compare the bars against.
  static int32_t PerPage(TWinControl* C) { return int32_t(SendMessage(C->Handle(), LVM_GETCOUNTPERPAGE, 0, 0)); }
};

// Visibility by view style at the page boundary: report rows against the
// rows per page, list columns against the items per page (never a vertical
// bar), icons against the pixel extent.
TEST_F(SkinListView, BarsFollowTheViewStyle) {
  struct TCase {
    const char* Name;
    TViewStyle Style;
    // For the icon styles this is the whole item count rather than an excess over a page.
    int32_t ItemsOverPage;  // added to the items per page
    bool VShown, HShown;
  } cases[] = {
      {"report, a full page", TViewStyle::vsReport, 0, false, false},
      {"report, one row more", TViewStyle::vsReport, 1, true, false},
      {"list, a full page", TViewStyle::vsList, 0, false, false},
      {"list, one item more", TViewStyle::vsList, 1, false, true},
      {"list, many more", TViewStyle::vsList, 60, false, true},
      {"icons, many more", TViewStyle::vsIcon, 60, true, false},
      {"small icons, many more", TViewStyle::vsSmallIcon, 200, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Built with one item so both bars are linked before Fill sets the real count and triggers the
    // bar update.
    TbsSkinCustomListView* l = Add(Skin.get(), c.Style, 1);
    TbsSkinScrollBar* v = Bar(TScrollBarKind::sbVertical);
    TbsSkinScrollBar* h = Bar(TScrollBarKind::sbHorizontal);
    l->SetVScrollBar(v);
    l->SetHScrollBar(h);
    // In report style with, say, 6 rows per page and ItemsOverPage 1, this fills 7 items.
    Fill(l, c.Style == TViewStyle::vsIcon || c.Style == TViewStyle::vsSmallIcon ? c.ItemsOverPage
                                                                                : PerPage(l) + c.ItemsOverPage);
    EXPECT_EQ(v->Visible(), c.VShown);
    EXPECT_EQ(h->Visible(), c.HShown);
    // The horizontal bar's Both flag must follow whether the vertical bar is shown.
    EXPECT_EQ(h->Both(), c.VShown);
    // In report style the vertical bar counts rows: its maximum is the native nMax, and its page
    // and large step are the rows per page.
    if (c.VShown && c.Style == TViewStyle::vsReport) {
      EXPECT_EQ(v->Max(), Info(l, SB_VERT).nMax);
      EXPECT_EQ(v->PageSize(), PerPage(l));
      EXPECT_EQ(v->LargeChange(), PerPage(l));
    }
    // In the other styles the vertical bar pages in pixels, by the list's height.
    if (c.VShown && c.Style != TViewStyle::vsReport) {
      EXPECT_EQ(v->PageSize(), l->Height());
      EXPECT_GE(v->SmallChange(), 1);
    }
    // The horizontal bar pages by columns of items: the list width divided by the first item's
    // width, at least 1. For example, 300 / 80 gives 3.
    if (c.HShown) {
      // LVM_GETITEMRECT reads the wanted part from the rectangle's left field, so LVIR_BOUNDS goes
      // there.
      TRect first{LVIR_BOUNDS, 0, 0, 0};
      SendMessage(l->Handle(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
      EXPECT_EQ(h->PageSize(), std::max(1, l->Width() / first.Width()));
      EXPECT_EQ(h->Max(), Info(l, SB_HORZ).nMax);
    }
    // Each case deletes its list and bars, so the next case starts from a fresh list.
    delete l;
    delete v;
    delete h;
  }
}

// A bar moved scrolls the list; the list scrolled by keys moves the bar.
TEST_F(SkinListView, BarsAndListDriveEachOther) {
  // Forty unskinned rows are more than one page, so the linked vertical bar must show.
  TbsSkinCustomListView* l = Add(nullptr, TViewStyle::vsReport, 40);
  TbsSkinScrollBar* v = Bar(TScrollBarKind::sbVertical);
  l->SetVScrollBar(v);
  ASSERT_TRUE(v->Visible());
  v->SetPosition(5);
  EXPECT_EQ(Info(l, SB_VERT).nPos, 5);
  // A down-button click lowers the position by one, and the list follows from 5 to 4.
  v->OnDownButtonClick(v);
  EXPECT_EQ(Info(l, SB_VERT).nPos, 4);
  EXPECT_EQ(v->Position(), 4);
  l->SetFocus();
  // The End key scrolls the native list, and the bar must follow it to the same position.
  SendMessage(l->Handle(), WM_KEYDOWN, VK_END, 0);
  EXPECT_GT(v->Position(), 4);
  EXPECT_EQ(v->Position(), Info(l, SB_VERT).nPos);
  // Unlinking must drop the bar's OnChange, so the bar no longer drives the list.
  l->SetVScrollBar(nullptr);
  EXPECT_FALSE(bool(v->OnChange));
}

// The header is the list's own window, hooked when it appears and again
// after the list is re-created; it paints skinned sections and the filler,
// a left press on a section shows it pressed, a press on a divider resizes
// without that look and a right press shows none.
TEST_F(SkinListView, HeaderIsHookedAndSkinned) {
  TbsSkinCustomListView* l = Add(Skin.get(), TViewStyle::vsReport, 3);
  ASSERT_NE(l->HeaderHandle(), nullptr);
  EXPECT_EQ(l->HookedHeader(), l->HeaderHandle());
  TRect hr, cr;
  GetWindowRect(l->HookedHeader(), &hr);
  GetClientRect(l->Handle(), &cr);
  // The header window is 4 pixels wider than the list's client area.
  EXPECT_EQ(hr.Width(), cr.Width() + 4);
  // x 120 lies in the second column (80 to 160), and x 280 lies past the last column end at 240,
  // in the filler.
  EXPECT_EQ(PixelOf(l->HookedHeader(), 120, 8), ResizeFace);
  EXPECT_EQ(PixelOf(l->HookedHeader(), 280, 8), ResizeFace) << "the filler";

  // Re-creating the window gives a new header, which must be hooked and skinned again.
  l->Perform(CM_RECREATEWND, 0, 0);
  l->HandleNeeded();
  Pump();
  EXPECT_EQ(l->HookedHeader(), l->HeaderHandle());
  EXPECT_EQ(PixelOf(l->HookedHeader(), 120, 8), ResizeFace);

  struct TCase {
    const char* Name;
    int32_t DownX, UpX;
    TRawButton Button;
    // The index of the section expected to show pressed, or -1.
    int32_t Pressed;
    // Column 1's width after release. The divider case widens it by 30 to 110, and the right-press
    // case that follows still sees 110.
    int32_t SizeWidth;
  } cases[] = {
      {"left on a section", 120, 120, TRawButton::Left, 1, 80},
      {"left on a divider", 160, 190, TRawButton::Left, -1, 110},
      {"right on a section", 120, 120, TRawButton::Right, -1, 110},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Down(l, c.DownX, 8, c.Button);
    Pump();
    EXPECT_EQ(l->PressedSection(), c.Pressed);
    // A point inside section 1 shows the pressed face only when a section is expected pressed.
    EXPECT_EQ(PixelOf(l->HookedHeader(), 150, 8) == ResizeDown, c.Pressed >= 0);
    // The drag passes its midpoint before reaching the release point.
    MoveTo(l, (c.DownX + c.UpX) / 2, 8);
    MoveTo(l, c.UpX, 8);
    Up(l, c.UpX, 8, c.Button);
    EXPECT_EQ(l->PressedSection(), -1);
    EXPECT_EQ(l->Columns()->Items(1)->Width(), c.SizeWidth);
  }
}

// A header taller than the skin's button: without a bottom corner point the
// three-part face is stretched to the section, and the captions sit 5 pixels
// inside their sections, vertically centred in them.
TEST_F(SkinListView, HeaderFacesFillATallHeaderAndCaptionsSitInset) {
  // The resizebutton description is changed before any list takes the skin.
  auto* button = dynamic_cast<TbsDataSkinButtonControl*>(
      Skin->ControlDescriptions[size_t(SkinDescriptionIndex(Skin.get(), "resizebutton"))].get());
  ASSERT_NE(button, nullptr);
  // Zero bottom points give the description no bottom corner, so the face is stretched whole.
  button->LeftBottomPoint = button->RightBottomPoint = TPoint{0, 0};
  button->ClientRect = TRect{2, 2, 18, 18};
  TbsSkinCustomListView* l = Add(nullptr, TViewStyle::vsReport, 3);
  // The list's own 30-pixel font makes the header taller than the button.
  l->SetUseSkinFont(false);
  l->DefaultFont()->SetHeight(-30);
  l->SetSkinData(Skin.get());
  Pump();
  TRect hc;
  GetClientRect(l->HookedHeader(), &hc);
  ASSERT_GE(hc.Height(), 36) << "taller than the button's 20 pixels";
  std::unique_ptr<TBitmap> shot = WindowPixels(l->HookedHeader(), false);
  ASSERT_TRUE(shot);
  // Samples the first section, the second section and the filler at the top, middle and bottom
  // rows.
  for (const int32_t x : {40, 120, 280})
    for (const int32_t y : {1, 20, hc.Height() - 2})
      EXPECT_EQ(shot->Canvas()->Pixels(x, y), ResizeFace) << x << "," << y;
  // The first column's caption: its ink within the section.
  int32_t left = 80, top = hc.Height(), bottom = -1;
  // Scans the first section (x 0 to 79) for pixels other than the face: left ends as the leftmost
  // ink, top as the first inked row and bottom as the last.
  for (int32_t y = 0; y < hc.Height(); ++y)
    for (int32_t x = 0; x < 80; ++x)
      if (shot->Canvas()->Pixels(x, y) != ResizeFace) left = std::min(left, x), top = std::min(top, y), bottom = y;
  EXPECT_GE(left, 5);
  EXPECT_LE(left, 7);
  // The ink's middle must lie within 3 pixels of the header's middle.
  EXPECT_NEAR((top + bottom) / 2.0, hc.Height() / 2.0, 3);
  SaveSheet(l, "skinlistview-tall-header");
}

// Without the skin the list gives back its own colours and font.
TEST_F(SkinListView, TakesColoursAndFont) {
  TbsSkinCustomListView* l = Add(Skin.get(), TViewStyle::vsReport, 3);
  EXPECT_EQ(l->Color(), ListViewBG);
  EXPECT_EQ(l->Font()->Color(), ListViewFont);
  // Skinned, the list keeps no native scroll bar styles.
  EXPECT_EQ(GetWindowLongPtr(l->Handle(), GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL), 0);
  // An unknown description name gives index -1, and the list falls back to clWindow and the
  // 14-pixel default font.
  l->SetSkinDataName("nosuchview");
  l->ChangeSkinData();
  EXPECT_EQ(l->SkinIndex(), -1);
  EXPECT_EQ(l->Color(), clWindow);
  EXPECT_EQ(l->Font()->Height(), 14);
}

// A disabled skinned list writes its items in the skin's disabled text
// colour, and its own colour again once enabled.
TEST_F(SkinListView, ADisabledListGreysItsItems) {
  TbsSkinCustomListView* l = Add(Skin.get(), TViewStyle::vsReport, 3);
  // Counts pixels of colour C inside the first item's label, after pumping so the last state
  // change is painted.
  const auto inked = [&](TColor C) {
    Pump();
    TRect r{LVIR_LABEL, 0, 0, 0};
    SendMessage(l->Handle(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    int32_t n = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x) n += Probe(l, x, y) == C;
    return n;
  };
  EXPECT_GT(inked(ListViewFont), 0);
  l->SetEnabled(false);
  EXPECT_EQ(l->Font()->Color(), EditDisabledFont);
  EXPECT_GT(inked(EditDisabledFont), 0);
  EXPECT_EQ(inked(ListViewFont), 0);
  l->SetEnabled(true);
  EXPECT_EQ(l->Font()->Color(), ListViewFont);
}

// Tree and list views and rich edits plain, on the kit and on skins 9 and 10, each with its bars.
TEST_F(SkinListView, ContactSheet) {
  std::unique_ptr<TbsSkinData> generated[2];
  // Loads skins 9 and 10 from compressed skin files in the build directory.
  for (int32_t i = 0; i < 2; ++i) {
    generated[i] = std::make_unique<TbsSkinData>(nullptr);
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(String(SKINS_BUILD_DIR "/skn/") + (i == 0 ? "9" : "10") + ".skn");
    ASSERT_TRUE(generated[i]->LoadCompressedStoredSkin(&container));
  }
  ShowForm();
  Form->SetBounds(50, 50, 760, 550);
  Form->SetColor(clWhite);
  // Rows from top: unskinned, the fixture's skin, skin 9, skin 10.
  TbsSkinData* skins[4] = {nullptr, Skin.get(), generated[0].get(), generated[1].get()};
  for (int32_t row = 0; row < 4; ++row) {
    // Each row sits 130 pixels below the previous one, leaving room for the 19-pixel horizontal
    // bar.
    const int32_t y = 10 + row * 130;
    TbsSkinCustomListView* l = Add(nullptr, TViewStyle::vsReport, 12, TRect{10, y, 290, y + 100});
    TbsSkinScrollBar* lv = Bar(TScrollBarKind::sbVertical);
    lv->SetBounds(290, y, 19, 100);
    TbsSkinScrollBar* lh = Bar(TScrollBarKind::sbHorizontal);
    lh->SetBounds(10, y + 100, 280, 19);
    auto* t = new TbsSkinCustomTreeView(Form.get());
    t->SetParent(Form.get());
    t->SetBounds(330, y, 180, 100);
    TTreeNode* root = t->Items()->Add(nullptr, "Pictures");
    for (int32_t i = 0; i < 8; ++i) t->Items()->AddChild(root, "holiday " + std::to_string(2010 + i));
    root->Expand(false);
    TbsSkinScrollBar* tv = Bar(TScrollBarKind::sbVertical);
    tv->SetBounds(510, y, 19, 100);
    // Vertical bars take the "vscrollbar" description.
    lv->SetSkinDataName("vscrollbar");
    tv->SetSkinDataName("vscrollbar");
    // The bars are skinned before they are linked to the views.
    for (TbsSkinScrollBar* b : {lv, lh, tv}) b->SetSkinData(skins[row]);
    l->SetVScrollBar(lv);
    l->SetHScrollBar(lh);
    t->SetVScrollBar(tv);
    l->SetSkinData(skins[row]);
    t->SetSkinData(skins[row]);
    auto* r = new TbsSkinRichEdit(Form.get());
    r->SetParent(Form.get());
    r->SetBounds(550, y, 160, 100);
    r->SetSkinSupport(true);
    r->SetText("A rich edit holding\r\nplain text only,\r\nline after line\r\nof it.\r\nfive\r\nsix\r\nseven\r\neight");
    TbsSkinScrollBar* rv = Bar(TScrollBarKind::sbVertical);
    rv->SetBounds(710, y, 19, 100);
    rv->SetSkinDataName("vscrollbar");
    rv->SetSkinData(skins[row]);
    r->SetVScrollBar(rv);
    r->SetSkinData(skins[row]);
  }
  Pump();
  SaveSheet(Form.get(), "skinviews-sheet");
}

}  // namespace
