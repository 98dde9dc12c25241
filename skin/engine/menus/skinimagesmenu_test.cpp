/*
 * Exercises the images menu on a borderless form with a four-colour image list and a three-column
 * menu whose six events each append a tag to Log, so most tests check what happened by comparing
 * Log with an expected sequence. Each test opens the window with Popup and a message pump, then
 * drives it by synthetic pointer and key input at points computed from the entries' CellRect
 * values. The cases cover the cell arrangement and window size, property ranges, the empty cases,
 * choosing and each way of closing, placement against the work area and the skinned drawing.
 */
#include "skin/engine/menus/skinimagesmenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/gui/win_readback.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/vcl_testing.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/form/appmessagehook.h"

namespace {

using TLog = std::vector<String>;

class ImagesMenuTest : public TVclTest {
 public:
  void SetUp() override {
    TVclTest::SetUp();
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBorderStyle(TBorderStyle::bsNone);
    Form->SetBounds(40, 40, 300, 200);
    Form->Show();
    Pump();
    Images = std::make_unique<TImageList>(nullptr, 16, 16);
    // Four solid 16 by 16 images; index 3 is yellow, which the last test reads back inside the
    // plain cell.
    for (const TColor c : {clRed, clLime, clBlue, clYellow}) {
      TBitmap b;
      b.SetSize(16, 16);
      b.Canvas()->Brush()->SetColor(c);
      b.Canvas()->FillRect(TRect{0, 0, 16, 16});
      Images->Add(&b, nullptr);
    }
    Menu = std::make_unique<TbsSkinImagesMenu>(nullptr);
    Menu->SetImages(Images.get());
    Menu->SetColumnsCount(3);
    // Each notification logs its own tag, so a test sees both which events fired and in what
    // order.
    Menu->OnInternalMenuClose = [this](TObject*) { Log.push_back("internal close"); };
    Menu->OnMenuClose = [this](TObject*) { Log.push_back("close"); };
    Menu->OnItemClick = [this](TObject*) { Log.push_back("item click"); };
    Menu->OnInternalChange = [this](TObject*) { Log.push_back("internal change"); };
    Menu->OnChange = [this](TObject*) { Log.push_back("change"); };
    Menu->OnMenuPopup = [this](TObject*) { Log.push_back("popup"); };
  }
  // The menu is freed before the skin data and image list it points at, and the final pump lets
  // queued messages run before the base teardown.
  void TearDown() override {
    Menu.reset();
    Skin.reset();
    Images.reset();
    Form.reset();
    Pump();
    TVclTest::TearDown();
  }
  // Grid, grid, button, grid: the shape of the arrangement's example.
  void AddEntries() {
    for (int32_t i = 0; i < 4; ++i) {
      TbsImagesMenuItem* item = Menu->ImagesItems()->Add();
      item->ImageIndex = i;
      item->Button = i == 2;
      item->Caption = i == 2 ? "More" : "";
      // The index is captured by value, so entry i always logs "click i".
      item->OnClick = [this, i](TObject*) { Log.push_back("click " + IntToStr(i)); };
    }
  }
  void LoadSkin9() {
    Skin = std::make_unique<TbsSkinData>(nullptr);
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
    // A fatal assertion here returns only from this helper; the calling test then goes on without
    // a skin.
    ASSERT_TRUE(Skin->LoadCompressedStoredSkin(&container));
    Menu->SetSkinData(Skin.get());
  }
  TbsSkinImagesMenuPopupWindow* Open(const TRect& R = TRect{60, 60, 100, 80}) {
    // With nothing to show no window opens, and ImagesWindow then gives null.
    Menu->Popup(R);
    Pump();
    return Menu->ImagesWindow();
  }
  TPoint CellCentre(int32_t Index) {
    const TRect& r = Menu->ImagesItems()->Items(Index)->CellRect;
    // Client coordinates of the cell's middle; for cell 0 at {5, 5, 31, 31} that is (18, 18).
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  void ClickCell(int32_t Index) {
    TbsSkinImagesMenuPopupWindow* w = Menu->ImagesWindow();
    // Moving first makes the cell hot before the press, as a real pointer would.
    MoveTo(w, CellCentre(Index).X, CellCentre(Index).Y);
    ClickAt(w, CellCentre(Index).X, CellCentre(Index).Y);
  }
  static void Save(TbsSkinImagesMenuPopupWindow* W, const String& Name) {
    // Writes the window's pixels as a PNG under the artifact directory for inspection.
    std::unique_ptr<TBitmap> shot = WindowPixels(W->Handle(), false);
    ASSERT_TRUE(shot != nullptr);
    EXPECT_TRUE(SavePng(*shot, (ArtifactDir() / (Name + ".png")).string()));
  }

  TLog Log;
  std::unique_ptr<TForm> Form;
  std::unique_ptr<TImageList> Images;
  std::unique_ptr<TbsSkinImagesMenu> Menu;
  std::unique_ptr<TbsSkinData> Skin;
};

TEST_F(ImagesMenuTest, ThreeColumnsPutTheButtonRowBetweenGridRows) {
  AddEntries();
  TbsSkinImagesMenuPopupWindow* w = Open();
  ASSERT_NE(w, nullptr);
  auto cell = [this](int32_t I) { return Menu->ImagesItems()->Items(I)->CellRect; };
  // Cells of 26 pixels from (5, 5), one pixel between rows.
  EXPECT_EQ(cell(0), (TRect{5, 5, 31, 31}));
  EXPECT_EQ(cell(1), (TRect{31, 5, 57, 31}));
  // The button spans all three columns: 3 × 26 = 78, from 5 to 83, on its own row starting one
  // pixel below the first.
  EXPECT_EQ(cell(2), (TRect{5, 32, 83, 58}));
  EXPECT_EQ(cell(3), (TRect{5, 59, 31, 85}));
  // Width 83 + 5 and height 85 + 5: the same 5-pixel margin closes the right and bottom; the
  // window opens left-aligned under the anchor, at its bottom 80.
  EXPECT_EQ(w->Width(), 88);
  EXPECT_EQ(w->Height(), 90);
  EXPECT_EQ(w->BoundsRect(), (TRect{60, 80, 148, 170}));
  Save(w, "imagesmenu-default");
  Menu->CloseWindow(false);
  Pump();

  // Skinned: the cells start at the frame's items rect and the window grows
  // the frame picture by the content.
  LoadSkin9();
  w = Open();
  ASSERT_TRUE(w->Skinned());
  const TbsDataSkinPopupWindow& d = Skin->PopupWindowData;
  EXPECT_EQ((TPoint{cell(0).Left, cell(0).Top}), (TPoint{d.ItemsRect.Left, d.ItemsRect.Top}));
  // Unskinned the content covered 78 by 80 pixels (5..83, 5..85); skinned, that content takes the
  // place of the ItemsRect's size within the frame picture.
  EXPECT_EQ(w->Width(), w->FramePicture->Width() + 78 - RectWidth(d.ItemsRect));
  EXPECT_EQ(w->Height(), w->FramePicture->Height() + 80 - RectHeight(d.ItemsRect));
}

TEST_F(ImagesMenuTest, PropertiesKeepTheirRangesAndAssignLeavesTheEvent) {
  // Out-of-range counts leave the earlier value 3 in place; 50 is accepted.
  for (const int32_t bad : {0, 51, -3}) {
    Menu->SetColumnsCount(bad);
    EXPECT_EQ(Menu->ColumnsCount(), 3) << bad;
  }
  Menu->SetColumnsCount(50);
  EXPECT_EQ(Menu->ColumnsCount(), 50);

  TbsImagesMenuItems source(Menu.get());
  TbsImagesMenuItem* a = source.Add();
  a->ImageIndex = 7;
  a->Caption = "Seven";
  a->Button = true;
  a->Hint = "the seventh";
  a->OnClick = [this](TObject*) { Log.push_back("copied event"); };
  Menu->SetImagesItems(&source);
  TbsImagesMenuItem* b = Menu->ImagesItems()->Items(0);
  EXPECT_EQ(b->ImageIndex, 7);
  EXPECT_EQ(b->Caption, "Seven");
  EXPECT_TRUE(b->Button);
  EXPECT_EQ(b->Hint, "the seventh");
  // Assign copies the fields but not the click event.
  EXPECT_FALSE(bool(b->OnClick));

  // The interface a button reads answers the chosen entry.
  IbsImagesMenu* intf = Menu.get();
  EXPECT_EQ(intf->SelectedImageIndex(), -1);
  Menu->ItemIndex = 0;
  // SelectedImageIndex reads the chosen entry's ImageIndex, not ItemIndex itself.
  EXPECT_EQ(intf->SelectedImageIndex(), 7);
  EXPECT_EQ(intf->SelectedCaption(), "Seven");
  EXPECT_EQ(intf->SelectedImages(), Images.get());
  Images.reset();  // removal clears the reference
  EXPECT_EQ(Menu->Images(), nullptr);
}

TEST_F(ImagesMenuTest, NothingToShowFiresOnlyThePopupEvent) {
  // No entries: the arrangement has nothing to read.
  EXPECT_EQ(Open(), nullptr);
  // Entries but an image list without images.
  AddEntries();
  TImageList empty(nullptr, 16, 16);
  Menu->SetImages(&empty);
  EXPECT_EQ(Open(), nullptr);
  // OnMenuPopup fires before the menu finds nothing to show, so each attempt still logs it.
  EXPECT_EQ(Log, (TLog{"popup", "popup"}));
  // Detaches the local image list before it is destroyed at the end of the scope.
  Menu->SetImages(nullptr);
}

TEST_F(ImagesMenuTest, ChoosingACellNotifiesInOrderAndOnlyAChangeFiresOnChange) {
  AddEntries();
  Menu->ItemIndex = 1;
  Open();
  ClickCell(3);
  EXPECT_EQ(Menu->ImagesWindow(), nullptr);
  EXPECT_EQ(Menu->ItemIndex, 3);
  // Both close events come before the entry's own click and OnItemClick; the change events come
  // last because ItemIndex moved from 1 to 3.
  EXPECT_EQ(Log, (TLog{"popup", "internal close", "close", "click 3", "item click", "internal change", "change"}));

  // The selected cell again: clicked, not changed.
  Log.clear();
  Open();
  ClickCell(3);
  EXPECT_EQ(Log, (TLog{"popup", "internal close", "close", "click 3", "item click"}));
  // Every closed window has been freed once its handlers returned.
  EXPECT_EQ(Menu->ReleasePendingCount(), 0);
}

TEST_F(ImagesMenuTest, ReleaseOutsideEveryCellClosesWithoutAChoice) {
  AddEntries();
  Menu->ItemIndex = 0;
  TbsSkinImagesMenuPopupWindow* w = Open();
  // Press on a cell, release on the window's empty corner.
  const TPoint down = TVclTest::At(w, CellCentre(1).X, CellCentre(1).Y);
  // Width − 3 is 85 for the 88-pixel window, right of the content that ends at 83, so the release
  // lands on no cell.
  const TPoint up = TVclTest::At(w, w->Width() - 3, 10);
  H().MouseMove(down.X, down.Y);
  H().MouseDown(down.X, down.Y, TRawButton::Left);
  Pump();
  EXPECT_TRUE(w->MouseDownOnCell);
  H().MouseMove(up.X, up.Y);
  H().MouseUp(up.X, up.Y, TRawButton::Left);
  Pump();
  EXPECT_EQ(Menu->ImagesWindow(), nullptr);
  // The release off every cell chooses nothing: ItemIndex stays 0 and no click or change event
  // fires.
  EXPECT_EQ(Menu->ItemIndex, 0);
  EXPECT_EQ(Log, (TLog{"popup", "internal close", "close"}));
}

TEST_F(ImagesMenuTest, TheOpeningClicksReleaseOnlyRetakesTheCapture) {
  AddEntries();
  TbsSkinImagesMenuPopupWindow* w = Open();
  const TPoint p = TVclTest::At(w, CellCentre(0).X, CellCentre(0).Y);
  // Drops the capture, then delivers a release over cell 0 with no press of the window's own
  // before it.
  ReleaseCapture();
  H().MouseUp(p.X, p.Y, TRawButton::Left);
  Pump();
  ASSERT_EQ(Menu->ImagesWindow(), w);
  // The release neither chose cell 0 nor closed the window; it only took the capture back.
  EXPECT_EQ(GetCapture(), w->Handle());
  // A press outside the window ends it, not chosen.
  ClickAt(Form.get(), 250, 180);
  EXPECT_EQ(Menu->ImagesWindow(), nullptr);
  EXPECT_EQ(Log, (TLog{"popup", "internal close", "close"}));
}

TEST_F(ImagesMenuTest, AnyKeyClosesAndTheApplicationHandlerComesBack) {
  AddEntries();
  int32_t ownSeen = 0;
  Application->OnMessage = [&](TMSG&, bool&) { ++ownSeen; };
  // Printable, confirming, escape and arrow keys are each expected to close alike.
  for (const uint32_t key : {uint32_t('A'), uint32_t(VK_RETURN), uint32_t(VK_ESCAPE), uint32_t(VK_DOWN)}) {
    Log.clear();
    Open();
    ASSERT_NE(Menu->ImagesWindow(), nullptr);
    // While open, the menu holds exactly one application message hook.
    EXPECT_EQ(AppMessageHookCount(), 1);
    // Counted from here, so only messages after the key are seen.
    ownSeen = 0;
    Press(key);
    EXPECT_EQ(Menu->ImagesWindow(), nullptr) << key;
    EXPECT_EQ(Menu->ItemIndex, -1);
    EXPECT_EQ(Log, (TLog{"popup", "internal close", "close"})) << key;
    EXPECT_EQ(AppMessageHookCount(), 0);
    // The key's later messages reach the application's own handler again.
    PostMessage(Form->Handle(), WM_NULL, 0, 0);
    Pump();
    EXPECT_GT(ownSeen, 0) << key;
  }
  Application->OnMessage = nullptr;
}

// A close handler that frees the menu as the next popup replaces its window
// ends the popup there (ASan), leaving no hook behind.
TEST_F(ImagesMenuTest, ACloseHandlerFreeingTheMenuEndsTheNextPopup) {
  AddEntries();
  Open();
  int32_t frees = 0;
  // Runs when the Popup below closes the open window first; Menu is null afterwards, so the reset
  // in TearDown does nothing.
  Menu->OnMenuClose = [this, &frees](TObject*) {
    ++frees;
    Menu.reset();
  };
  Menu->Popup(TRect{60, 60, 100, 80});
  Pump();
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(AppMessageHookCount(), 0);
  // Neither the hook nor the capture outlives the freed menu.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ImagesMenuTest, AWindowPastTheWorkAreasBottomOpensAboveTheAnchor) {
  AddEntries();
  // One 640 × 480 monitor whose work area ends at 450.
  H().SetMonitors({TMonitorDesc{TRect{0, 0, 640, 480}, TRect{0, 0, 640, 450}, "\\\\.\\DISPLAY1"}});
  struct TCase {
    TRect Anchor;
    TPoint Expected;
  };
  // The 88 × 90 window under an anchor ending at 400 would reach 490, past 450, so it opens above
  // at 380 − 90 = 290; at left 600 it would end at 688, so it moves to 640 − 88 = 552; a left of
  // −20 is pulled to 0.
  for (const TCase& c :
       {TCase{TRect{100, 100, 140, 120}, TPoint{100, 120}}, TCase{TRect{100, 380, 140, 400}, TPoint{100, 290}},
        TCase{TRect{600, 100, 640, 120}, TPoint{552, 120}}, TCase{TRect{-20, 380, 20, 400}, TPoint{0, 290}}}) {
    TbsSkinImagesMenuPopupWindow* w = Open(c.Anchor);
    EXPECT_EQ((TPoint{w->Left(), w->Top()}), c.Expected) << c.Anchor.Left << "," << c.Anchor.Top;
    // Each case closes its window before the next, so every Popup starts from no window.
    Menu->CloseWindow(false);
    Pump();
  }
}

TEST_F(ImagesMenuTest, SkinNineDrawsTheSelectedAndHotCellsFromTheButtonPicture) {
  AddEntries();
  LoadSkin9();
  // Cell 1 is the selected one and cell 0 becomes hot by pointer, so the two states are drawn on
  // different cells.
  Menu->ItemIndex = 1;
  TbsSkinImagesMenuPopupWindow* w = Open();
  MoveTo(w, CellCentre(0).X, CellCentre(0).Y);
  EXPECT_EQ(w->HotCell, 0);
  Save(w, "imagesmenu-skin9");
  std::unique_ptr<TBitmap> shot = WindowPixels(w->Handle(), false);
  ASSERT_TRUE(shot != nullptr);
  // The hot and the selected cells carry frames that differ from the plain
  // background under the last cell.
  const TRect hot = Menu->ImagesItems()->Items(0)->CellRect;
  const TRect sel = Menu->ImagesItems()->Items(1)->CellRect;
  const TRect plain = Menu->ImagesItems()->Items(3)->CellRect;
  // One pixel inside the cell's corner, where a frame is drawn.
  const TColor bg = shot->Canvas()->Pixels(plain.Left + 1, plain.Top + 1);
  EXPECT_NE(shot->Canvas()->Pixels(hot.Left + 1, hot.Top + 1), bg);
  EXPECT_NE(shot->Canvas()->Pixels(sel.Left + 1, sel.Top + 1), bg);
  EXPECT_NE(shot->Canvas()->Pixels(hot.Left + 1, hot.Top + 1), shot->Canvas()->Pixels(sel.Left + 1, sel.Top + 1));
  // The images sit 5 pixels into their cells.
  EXPECT_EQ(ColorToRGB(shot->Canvas()->Pixels(plain.Left + 6, plain.Top + 6)), ColorToRGB(clYellow));
}

}  // namespace
