#include "skin/controls/skintreeview.h"

#include <gtest/gtest.h>

#include "platform/gui/headless.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/controls/testkit/skinkit_lists.h"
#include "skin/controls/testkit/skinkit_testing.h"

namespace {

using namespace SkinKit;

class SkinTreeView : public TSkinKitTest {
 public:
  TbsSkinCustomTreeView* Add(bool Skinned) {
    ShowForm();
    auto* t = new TbsSkinCustomTreeView(Form.get());
    t->SetParent(Form.get());
    t->SetBounds(10, 10, 150, 100);
    if (Skinned) t->SetSkinData(Skin.get());
    Pump();
    return t;
  }
  TbsSkinScrollBar* Bar(TScrollBarKind Kind) {
    auto* b = new TbsSkinScrollBar(Form.get());
    b->SetKind(Kind);
    b->SetParent(Form.get());
    b->SetBounds(200, 10, Kind == TScrollBarKind::sbVertical ? 19 : 100, Kind == TScrollBarKind::sbVertical ? 100 : 19);
    return b;
  }
  static int32_t VisibleCount(TWinControl* T) { return int32_t(SendMessage(T->Handle(), TVM_GETVISIBLECOUNT, 0, 0)); }
  static SCROLLINFO Info(TWinControl* C, int32_t Kind) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(C->Handle(), Kind, &si);
    return si;
  }
};

// Without bars the tree only takes the description's colours and font, and
// gives them back on a skin without the description; no border or bars.
TEST_F(SkinTreeView, TakesColoursAndFontOnly) {
  auto* t = Add(true);
  EXPECT_EQ(t->SkinIndex(), SkinDescriptionIndex(Skin.get(), "treeview"));
  EXPECT_EQ(t->Color(), TreeBG);
  EXPECT_EQ(t->Font()->Color(), TreeFont);
  EXPECT_EQ(t->Font()->Height(), 13);
  EXPECT_TRUE(t->Font()->Style().Contains(TFontStyle::fsBold));
  const auto style = GetWindowLongPtr(t->Handle(), GWL_STYLE);
  EXPECT_EQ(style & (WS_VSCROLL | WS_HSCROLL), 0);
  TRect client;
  GetClientRect(t->Handle(), &client);
  EXPECT_EQ(client.Width(), 150);
  EXPECT_EQ(client.Height(), 100);

  t->SetSkinDataName("nosuchview");
  t->ChangeSkinData();
  EXPECT_EQ(t->SkinIndex(), -1);
  EXPECT_EQ(t->Color(), clWindow);
  EXPECT_EQ(t->Font()->Name(), "Arial");
  EXPECT_EQ(t->Font()->Height(), 14);
}

// The vertical bar shows only while there are more rows than fit, with the
// native range and the visible count as page; the horizontal one shows
// while the widest row is wider than the tree; the corner follows.
TEST_F(SkinTreeView, BarsFollowTheRows) {
  auto* t = Add(true);
  TbsSkinScrollBar* v = Bar(TScrollBarKind::sbVertical);
  TbsSkinScrollBar* h = Bar(TScrollBarKind::sbHorizontal);
  t->SetVScrollBar(v);
  t->SetHScrollBar(h);
  const int32_t page = VisibleCount(t);
  ASSERT_GT(page, 2);
  struct TCase {
    int32_t Items;
    bool Shown;
  } cases[] = {{0, false}, {page - 1, false}, {page, false}, {page + 1, true}, {page + 6, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Items);
    t->Items()->Clear();
    for (int32_t i = 0; i < c.Items; ++i) t->Items()->Add(nullptr, "node " + std::to_string(i));
    t->CheckScrollBars();
    EXPECT_EQ(v->Visible(), c.Shown);
    EXPECT_EQ(h->Both(), c.Shown);
    if (!c.Shown) continue;
    EXPECT_EQ(v->Max(), Info(t, SB_VERT).nMax);
    EXPECT_EQ(v->PageSize(), page);
  }
  EXPECT_FALSE(h->Visible());
  t->Items()->Add(nullptr, String(80, 'w'));
  t->CheckScrollBars();
  EXPECT_TRUE(h->Visible());
  EXPECT_EQ(h->PageSize(), t->Width());
  EXPECT_EQ(h->Max(), Info(t, SB_HORZ).nMax);
}

// A bar moved scrolls the tree; the tree scrolled by keys moves the bar;
// the buttons step a row and stop at the ends.
TEST_F(SkinTreeView, BarsAndTreeDriveEachOther) {
  auto* t = Add(false);
  TbsSkinScrollBar* v = Bar(TScrollBarKind::sbVertical);
  t->SetVScrollBar(v);
  const int32_t page = VisibleCount(t);
  for (int32_t i = 0; i < page + 10; ++i) t->Items()->Add(nullptr, "node " + std::to_string(i));
  t->CheckScrollBars();
  ASSERT_TRUE(v->Visible());

  v->SetPosition(4);
  EXPECT_EQ(Info(t, SB_VERT).nPos, 4);
  v->OnDownButtonClick(v);
  EXPECT_EQ(Info(t, SB_VERT).nPos, 3);
  EXPECT_EQ(v->Position(), 3);
  v->OnUpButtonClick(v);
  EXPECT_EQ(Info(t, SB_VERT).nPos, 4);

  t->SetFocus();
  SendMessage(t->Handle(), WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(v->Position(), Info(t, SB_VERT).nPos);
  EXPECT_EQ(v->Position(), 10);
  v->OnUpButtonClick(v);
  EXPECT_EQ(Info(t, SB_VERT).nPos, 10);
  SendMessage(t->Handle(), WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(v->Position(), 0);
  v->OnDownButtonClick(v);
  EXPECT_EQ(Info(t, SB_VERT).nPos, 0);

  t->SetVScrollBar(nullptr);
  EXPECT_FALSE(bool(v->OnChange));
}

}  // namespace
