#include "skin/controls/skinrichedit.h"

#include <gtest/gtest.h>

#include "skin/controls/testkit/skinkit_lists.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/engine/data/resstrdata.h"

namespace {

using namespace SkinKit;

class SkinRichEdit : public TSkinKitTest {
 public:
  TbsSkinRichEdit* Add(bool SkinSupport) {
    ShowForm();
    auto* e = new TbsSkinRichEdit(Form.get());
    e->SetParent(Form.get());
    e->SetBounds(10, 10, 150, 100);
    e->SetSkinSupport(SkinSupport);
    Pump();
    return e;
  }
  TbsSkinScrollBar* Bar(TScrollBarKind Kind) {
    auto* b = new TbsSkinScrollBar(Form.get());
    b->SetKind(Kind);
    b->SetParent(Form.get());
    b->SetBounds(200, 10, Kind == TScrollBarKind::sbVertical ? 19 : 100, Kind == TScrollBarKind::sbVertical ? 100 : 19);
    return b;
  }
};

// With SkinSupport the edit takes the description's colours and font, and
// its own defaults without one; without it keeps its colours. The skin's
// charset counts either way; no border.
TEST_F(SkinRichEdit, ColoursBySkinSupportCharsetAlways) {
  TbsResourceStrData strings(nullptr);
  strings.SetCharSet(204);
  Skin->SetResourceStrData(&strings);
  struct TCase {
    bool SkinSupport;
    TColor Color, FontColor;
  } cases[] = {{true, RichEditBG, RichEditFont}, {false, clWindow, clWindowText}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.SkinSupport);
    TbsSkinRichEdit* e = Add(c.SkinSupport);
    e->SetSkinData(Skin.get());
    EXPECT_EQ(e->Color(), c.Color);
    EXPECT_EQ(e->Font()->Color(), c.FontColor);
    EXPECT_EQ(e->Font()->Charset(), 204);
    EXPECT_EQ(GetWindowLongPtr(e->Handle(), GWL_STYLE) & WS_BORDER, 0);
    EXPECT_EQ(GetWindowLongPtr(e->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    delete e;
  }
  Skin->SetResourceStrData(nullptr);
  TbsSkinRichEdit* e = Add(true);
  e->DefaultFont()->SetCharset(0);
  e->SetSkinDataName("nosuchedit");
  e->SetSkinData(Skin.get());
  EXPECT_EQ(e->SkinIndex(), -1);
  EXPECT_EQ(e->Color(), clWindow);
  EXPECT_EQ(e->Font()->Charset(), 0);
}

// The bars are disabled while the edit reports its own bar invisible, and
// follow its range and position otherwise; moving a bar scrolls the edit.
TEST_F(SkinRichEdit, BarsFollowTheEdit) {
  TbsSkinRichEdit* e = Add(false);
  TbsSkinScrollBar* v = Bar(TScrollBarKind::sbVertical);
  e->SetVScrollBar(v);
  e->SetText("one line");
  EXPECT_FALSE(v->Enabled());
  String text;
  for (int32_t i = 0; i < 40; ++i) text += (i ? "\r\n" : "") + std::string("line ") + std::to_string(i);
  e->SetText(text);
  ASSERT_TRUE(v->Enabled());
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  GetScrollInfo(e->Handle(), SB_VERT, &si);
  EXPECT_EQ(v->Max(), si.nMax);
  EXPECT_EQ(v->PageSize(), int32_t(si.nPage));
  v->SetPosition(6);
  GetScrollInfo(e->Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nPos, 6);
  v->OnDownButtonClick(v);
  GetScrollInfo(e->Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nPos, 5);
  EXPECT_EQ(v->Position(), 5);
  e->SetText("short again");
  EXPECT_FALSE(v->Enabled());
}

// The horizontal bar's arrows step the bar by its own SmallChange, and the
// edit follows the bar's position.
TEST_F(SkinRichEdit, HorizontalArrowsStepByTheBarsSmallChange) {
  TbsSkinRichEdit* e = Add(false);
  e->SetWordWrap(false);
  TbsSkinScrollBar* h = Bar(TScrollBarKind::sbHorizontal);
  h->SetSmallChange(13);
  e->SetHScrollBar(h);
  e->SetText("a line much longer than the edit is wide, so that it scrolls sideways a good way");
  ASSERT_TRUE(h->Enabled());
  ASSERT_EQ(h->Position(), 0);
  const TPoint arrow = At(h, h->Width() - 5, h->Height() / 2);
  Clock().Advance(GetDoubleClickTime() + 1);
  H().Click(arrow.X, arrow.Y);
  Pump();
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  GetScrollInfo(e->Handle(), SB_HORZ, &si);
  EXPECT_EQ(h->Position(), 13);
  EXPECT_EQ(si.nPos, 13);
}

}  // namespace
