/*
 * Tests of how TImgMView selects, scrolls and plays in answer to simulated mouse, key, wheel and
 * clock input from the TImgMViewTest fixture. Grid builds each view, ClickImage clicks the centre
 * of an image's cell, and Selection reads the multi-selection list in the order it was built. The
 * cases compare the selection, the selected index, the visibility and the play frame with expected
 * values. The last test checks that a handler deleting the view in the middle of a user's action
 * ends that action.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "imaging/views/thumbnails/imgmview.h"
#include "imaging/views/thumbnails/imgmview_testing.h"
#include "platform/vcl/messages.h"

namespace {

class ImgMViewSelect : public TImgMViewTest {
 public:
  // Ten images in a GridWidth-column grid of 40 x 30 cells.
  TImgMView* Grid(int32_t GridWidth, bool Multi, int32_t Count = 10) {
    // 4 × 44 + 4 = 180 pixels, so with the default 4-pixel border four 40-pixel cells fit across.
    TImgMView* v = MakeView(4 * 44 + 4, 200);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetThumbWidth(40);
    v->SetThumbHeight(30);
    v->SetGridWidth(GridWidth);
    v->SetEnableMultiSelect(Multi);
    for (int32_t i = 0; i < Count; ++i) v->InsertImage(i);
    return v;
  }
  // Clicks the middle of image Index's cell with the keys Vks held.
  void ClickImage(TImgMView* V, int32_t Index, std::vector<uint32_t> Vks = {}) {
    const TIEImageInfo* r = V->ImageInfo(Index);
    for (uint32_t k : Vks) H().KeyDown(k);
    // Subtracting ViewX and ViewY turns layout coordinates into client coordinates; +20 and +15
    // reach the middle of the 40 by 30 thumbnail.
    ClickAt(V, r->X - V->ViewX() + 20, r->Y - V->ViewY() + 15);
    for (uint32_t k : Vks) H().KeyUp(k);
    Pump();
  }
  static std::vector<int32_t> Selection(TImgMView* V) {
    std::vector<int32_t> r;
    // The list keeps the order in which images joined, which is why the downward range expects 5,
    // 4, 3, 2.
    for (int32_t i = 0; i < V->MultiSelectedImagesCount(); ++i) r.push_back(V->MultiSelectedImages(i));
    return r;
  }
};

TEST_F(ImgMViewSelect, ClicksWithShiftAndCtrl) {
  struct TCase {
    const char* Name;
    bool Multi, Region;
    int32_t First, Second;
    std::vector<uint32_t> Keys;
    std::vector<int32_t> Expect;
    int32_t ExpectSelected;
  };
  // Each case clicks First, then Second with Keys held. With region on, 1 and 10 in four columns
  // span rows 0 to 2 and columns 1 to 2. Ctrl on the only selected image removes it and leaves
  // nothing selected. Without multi-selection, a shift click moves the single selection and the
  // multi list stays empty.
  const TCase cases[] = {
      {"shift range", true, false, 2, 5, {VK_SHIFT}, {2, 3, 4, 5}, 5},
      {"shift range downwards", true, false, 5, 2, {VK_SHIFT}, {5, 4, 3, 2}, 2},
      {"shift on the anchor itself", true, false, 3, 3, {VK_SHIFT}, {3}, 3},
      {"shift region on the anchor itself", true, true, 3, 3, {VK_SHIFT}, {3}, 3},
      {"region of rows and columns", true, true, 1, 10, {VK_SHIFT}, {1, 2, 5, 6, 9, 10}, 10},
      {"ctrl adds", true, false, 1, 3, {VK_CONTROL}, {1, 3}, 3},
      {"ctrl on the selected image removes it", true, false, 4, 4, {VK_CONTROL}, {}, -1},
      {"shift without multi-selection", false, false, 2, 5, {VK_SHIFT}, {}, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImgMView* v = Grid(4, c.Multi, 12);
    if (c.Region) v->SetMultiSelectionOptions(TIEMultiSelectionOptions{TIEMultiSelectionOption::iemoRegion});
    ClickImage(v, c.First);
    ClickImage(v, c.Second, c.Keys);
    EXPECT_EQ(Selection(v), c.Expect);
    EXPECT_EQ(v->SelectedIndex(), c.ExpectSelected);
    delete v;
  }
}

// A range that ends where it started adds nothing between; with nothing
// selected it starts at the first image.
TEST_F(ImgMViewSelect, RangesFromNothingAndBackToTheirStart) {
  TImgMView* v = Grid(4, true, 12);
  auto centre = [v](int32_t Index) {
    const TIEImageInfo* r = v->ImageInfo(Index);
    return TPoint{r->X - v->ViewX() + 20, r->Y - v->ViewY() + 15};
  };
  // Pressing on 2 and dragging to 6 rebuilds the span from the pressed image. Dragging back to 2
  // leaves 2 alone, since the range from 2 to 2 has nothing between.
  PressAt(v, centre(2).X, centre(2).Y);
  MoveTo(v, centre(6).X, centre(6).Y);
  EXPECT_EQ(Selection(v), (std::vector<int32_t>{2, 3, 4, 5, 6}));
  MoveTo(v, centre(2).X, centre(2).Y);
  ReleaseAt(v, centre(2).X, centre(2).Y);
  EXPECT_EQ(Selection(v), std::vector<int32_t>{2});
  EXPECT_EQ(v->SelectedIndex(), 2);

  v->DeselectAll();
  // Called directly with Shift and nothing selected, the range runs from image 0.
  v->SelectAtPos(centre(3).X, centre(3).Y, TShiftState{TShiftStateItem::ssShift});
  EXPECT_EQ(Selection(v), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(v->SelectedIndex(), 3);
  delete v;
}

TEST_F(ImgMViewSelect, EventsOnlyForTheUsersActions) {
  TImgMView* v = Grid(4, false);
  std::vector<int32_t> selected, deselected;
  v->OnImageSelect = [&](TObject*, int32_t i) { selected.push_back(i); };
  v->OnImageDeselect = [&](TObject*, int32_t i) { deselected.push_back(i); };
  // A selection set by code raises no event. The click raises a select for 6 but no deselect for
  // 3, and DeselectAll raises none.
  v->SetSelectedImage(3);
  EXPECT_TRUE(selected.empty());
  EXPECT_EQ(v->SelectedIndex(), 3);
  ClickImage(v, 6);
  EXPECT_EQ(selected, std::vector<int32_t>{6});
  EXPECT_EQ(deselected, std::vector<int32_t>{});
  v->DeselectAll();
  EXPECT_EQ(v->SelectedIndex(), -1);
  EXPECT_EQ(selected.size(), 1u);
}

TEST_F(ImgMViewSelect, Keys) {
  struct TCase {
    int32_t GridWidth, Start;
    uint32_t Key;
    int32_t Expect;
  };
  // With GridWidth 0, up and down step one image; with 4 columns they move a row and stop at 0 or
  // 9. Page up and page down keep 4 in these views, and right on the last image keeps 9.
  const TCase cases[] = {
      {0, 4, VK_UP, 3},    {0, 4, VK_DOWN, 5}, {0, 4, VK_NEXT, 4},  {0, 4, VK_PRIOR, 4}, {0, 4, VK_HOME, 0},
      {0, 4, VK_END, 9},   {4, 5, VK_DOWN, 9}, {4, 5, VK_UP, 1},    {4, 1, VK_UP, 0},    {4, 8, VK_DOWN, 9},
      {4, 5, VK_RIGHT, 6}, {4, 5, VK_LEFT, 4}, {4, 9, VK_RIGHT, 9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.GridWidth) + " " + std::to_string(c.Key));
    TImgMView* v = Grid(c.GridWidth, false);
    v->SetSelectedImage(c.Start);
    v->SetFocus();
    Press(c.Key);
    EXPECT_EQ(v->SelectedIndex(), c.Expect);
    EXPECT_EQ(v->GetImageVisibility(v->SelectedIndex()), 2) << "scrolled into view";
    delete v;
  }
}

TEST_F(ImgMViewSelect, PlaybackShowsEachImageForItsDelay) {
  TImgMView* v = Grid(4, false, 3);
  // PlayFrame is the next frame to show. Starting shows frame 0 and waits max(0, 10) = 10 ms. At
  // 10 ms frame 1 shows for max(5, 10) = 10 ms. At 20 ms frame 2, the last, shows, the next frame
  // wraps to 0, and the wait is 100 ms. At 120 ms frame 0 shows again.
  const int32_t delays[] = {0, 5, 100};
  for (int32_t i = 0; i < 3; ++i) v->SetImageDelayTime(i, delays[i]);
  v->SetSelectedImage(1);
  v->SetPlaying(true);
  EXPECT_TRUE(v->Playing());
  EXPECT_EQ(v->DisplayMode(), TIEMDisplayMode::mdSingle);
  EXPECT_EQ(v->PlayFrame(), 1) << "image 0 shows";
  H().AdvanceClock(9);
  EXPECT_EQ(v->PlayFrame(), 1);
  H().AdvanceClock(1);
  EXPECT_EQ(v->PlayFrame(), 2) << "a delay of 0 shows for 10 ms";
  H().AdvanceClock(10);
  EXPECT_EQ(v->PlayFrame(), 0) << "5 shows for 10 ms too";
  H().AdvanceClock(99);
  EXPECT_EQ(v->PlayFrame(), 0);
  H().AdvanceClock(1);
  EXPECT_EQ(v->PlayFrame(), 1) << "100 shows for 100 ms, then it loops";
  // Setting a mode while playing does not leave single mode; stopping restores grid mode and the
  // selection 1 saved at the start.
  v->SetDisplayMode(TIEMDisplayMode::mdGrid);
  EXPECT_EQ(v->DisplayMode(), TIEMDisplayMode::mdSingle) << "only remembered while playing";
  v->SetPlaying(false);
  EXPECT_EQ(v->DisplayMode(), TIEMDisplayMode::mdGrid);
  EXPECT_EQ(v->SelectedIndex(), 1);

  v->SetPlaying(true);
  v->InsertImage(3);
  EXPECT_FALSE(v->Playing()) << "a list change stops playback";
  EXPECT_EQ(v->SelectedIndex(), 1);
  // No timer is left that could switch back to single mode after the insert stopped playback.
  H().AdvanceClock(200);
  EXPECT_EQ(v->DisplayMode(), TIEMDisplayMode::mdGrid);
}

// A handler of a user's click, wheel or key that frees the view ends the
// action there: nothing of the view is touched after it (ASan), and the form
// goes on.
TEST_F(ImgMViewSelect, AHandlerFreeingTheViewEndsTheUsersAction) {
  using TFree = std::function<void()>;
  struct TCase {
    const char* Name;
    std::function<void(TImgMView*, TFree)> Hook;
    std::function<void(ImgMViewSelect*, TImgMView*)> Drive;
  };
  const auto clickThird = [](ImgMViewSelect* T, TImgMView* V) { T->ClickImage(V, 3); };
  const TCase cases[] = {
      {"OnMouseDown",
       [](TImgMView* V, TFree F) {
         V->OnMouseDown = [F](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { F(); };
       },
       clickThird},
      {"OnImageSelect", [](TImgMView* V, TFree F) { V->OnImageSelect = [F](TObject*, int32_t) { F(); }; }, clickThird},
      {"OnImageDeselect", [](TImgMView* V, TFree F) { V->OnImageDeselect = [F](TObject*, int32_t) { F(); }; },
       clickThird},
      {"OnViewChange of the wheel", [](TImgMView* V, TFree F) { V->OnViewChange = [F](TObject*, int32_t) { F(); }; },
       [](ImgMViewSelect* T, TImgMView* V) {
         const TPoint p = T->At(V, 20, 20);
         T->H().Wheel(p.X, p.Y, -120);
         T->Pump();
       }},
      {"OnViewChange of a key", [](TImgMView* V, TFree F) { V->OnViewChange = [F](TObject*, int32_t) { F(); }; },
       [](ImgMViewSelect* T, TImgMView*) { T->Press(VK_RIGHT); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImgMView* v = Grid(4, true);
    ShowForm();
    ClickImage(v, 1);
    int32_t calls = 0;
    // The hook deletes the view on its first call only; calls also counts any later call, and none
    // must come.
    c.Hook(v, [&calls, v] {
      if (++calls == 1) delete v;
    });
    c.Drive(this, v);
    EXPECT_EQ(calls, 1);
    // The deleted view has left its form, and a click on the form afterwards still goes through.
    EXPECT_EQ(Form->ControlCount(), 0);
    ClickAt(Form.get(), 5, 5);
  }
}

}  // namespace
