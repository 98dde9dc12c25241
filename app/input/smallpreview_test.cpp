#include <gtest/gtest.h>

#include "app/convert/converttab_testing.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/win_readback.h"
#include "shell/shelllist.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinlabels.h"

namespace {

using converttest::ConvertTabTest;
using converttest::FindNode;
using SmallPreview = ConvertTabTest;

// Runs ImageMagick's convert with the arguments; answers whether it worked.
bool Magick(const std::vector<std::string>& Args) {
  std::vector<std::string> argv{"convert"};
  argv.insert(argv.end(), Args.begin(), Args.end());
  return IERunTool(argv).ExitStatus == 0;
}

TRGB PixelAt(TImgView* View, int32_t X, int32_t Y) {
  TIEBitmap* b = View->GetIEBitmap();
  const auto* row = static_cast<const uint8_t*>(b->ScanLine(Y));
  return TRGB{row[3 * X], row[3 * X + 1], row[3 * X + 2]};
}

// A black PNG of the size.
bool SavePicture(const String& Path, int32_t W, int32_t H) {
  TBitmap picture;
  picture.SetPixelFormat(TPixelFormat::pf24bit);
  picture.SetSize(W, H);
  return SavePng(picture, Path);
}

bool Reddish(TRGB P) { return P.r > 200 && P.g < 60 && P.b < 60; }
bool Bluish(TRGB P) { return P.b > 200 && P.r < 60 && P.g < 60; }

// Stored 4000 x 3000 with orientation 6 (turn 90 degrees clockwise to show):
// the left half, red, ends on top.
TEST_F(SmallPreview, ExifOrientationTurnsThePictureAndItsSize) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  const String path = Dir + "/turned.jpg";
  ASSERT_TRUE(Magick({"-size", "2000x3000", "xc:red", "-size", "2000x3000", "xc:blue", "+append", path}));
  ASSERT_EQ(IERunTool({"exiftool", "-q", "-n", "-Orientation=6", "-overwrite_original", path}).ExitStatus, 0);

  EXPECT_TRUE(Tab->LoadSelectedPreview(path, 2));
  EXPECT_EQ(Tab->SmallPreview().FileInfo1->Caption(), "3000 x 4000");
  TImgView* v = Tab->SmallPreview().ThumbIOView2;
  EXPECT_TRUE(v->Visible());
  EXPECT_FALSE(Tab->SmallPreview().ThumbIOView1->Visible());
  const int32_t w = v->GetIEBitmap()->Width(), h = v->GetIEBitmap()->Height();
  EXPECT_EQ(h, 75);
  EXPECT_EQ(w, 56);
  EXPECT_TRUE(Reddish(PixelAt(v, w / 2, 5)));
  EXPECT_TRUE(Bluish(PixelAt(v, w / 2, h - 5)));
  EXPECT_NE(Tab->SmallPreview().FileInfo2->Caption().find(" KB"), String::npos);
  EXPECT_EQ(Tab->SmallPreview().FileInfo3->Caption().size(), 19u);  // yyyy-mm-dd hh:nn:ss
}

TEST_F(SmallPreview, SmallPicturesKeepTheirSizeAndAlphaFollowsTheType) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  struct TCase {
    const char* Name;
    std::vector<std::string> Make;  // convert's arguments before the path
    int32_t W, H;
    TRGB Pixel;  // at (1, 1)
  };
  const TCase cases[] = {
      {"small.png", {"-size", "60x40", "xc:green"}, 60, 40, TRGB{0, 128, 0}},
      // Half-transparent red: a BMP drops the alpha, a PNG is laid on white.
      {"alpha.bmp", {"-size", "20x10", "xc:rgba(255,0,0,0.5)", "-define", "bmp:format=bmp4"}, 20, 10, TRGB{0, 0, 255}},
      {"alpha.png", {"-size", "20x10", "xc:rgba(255,0,0,0.5)"}, 20, 10, TRGB{127, 127, 255}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const String path = Dir + "/" + c.Name;
    std::vector<std::string> args = c.Make;
    args.push_back(path);
    ASSERT_TRUE(Magick(args));
    EXPECT_TRUE(Tab->LoadSelectedPreview(path, 1));
    TIEBitmap* b = Tab->SmallPreview().ThumbIOView1->GetIEBitmap();
    EXPECT_EQ(b->Width(), c.W);
    EXPECT_EQ(b->Height(), c.H);
    EXPECT_FALSE(b->HasAlphaChannel());
    EXPECT_EQ(Tab->SmallPreview().FileInfo1->Caption(), std::to_string(c.W) + " x " + std::to_string(c.H));
    const TRGB p = PixelAt(Tab->SmallPreview().ThumbIOView1, 1, 1);
    EXPECT_NEAR(p.r, c.Pixel.r, 2);
    EXPECT_NEAR(p.g, c.Pixel.g, 2);
    EXPECT_NEAR(p.b, c.Pixel.b, 2);
  }
}

// A PSD one pixel high or wide is shown on a canvas of at least 5 x 5,
// whether or not it was reduced to the box first; the texts keep its size.
TEST_F(SmallPreview, PsdLinesGetAVisibleCanvas) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  struct TCase {
    const char* Size;
    int32_t W, H;  // shown
  };
  const TCase cases[] = {{"1x1", 5, 5}, {"1x40", 5, 40}, {"30x1", 30, 5}, {"400x1", 100, 5}, {"60x40", 60, 40}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Size);
    const String path = Dir + "/line" + c.Size + ".psd";
    ASSERT_TRUE(Magick({"-size", c.Size, "xc:red", path}));
    Tab->LoadSelectedPreview(path, 1);
    TIEBitmap* b = Tab->SmallPreview().ThumbIOView1->GetIEBitmap();
    EXPECT_EQ(b->Width(), c.W);
    EXPECT_EQ(b->Height(), c.H);
    String size = c.Size;
    size.replace(size.find('x'), 1, " x ");
    EXPECT_EQ(Tab->SmallPreview().FileInfo1->Caption(), size);
  }
}

// The second click on the same path shows the kept texts and reads nothing:
// the file may even be gone by then.
TEST_F(SmallPreview, SecondClickUsesTheCache) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  const String path = Dir + "/once.png";
  ASSERT_TRUE(Magick({"-size", "30x20", "xc:white", path}));
  EXPECT_TRUE(Tab->LoadSelectedPreview(path, 2));
  const String size = Tab->SmallPreview().FileInfo2->Caption();
  std::filesystem::remove(path);
  EXPECT_TRUE(Tab->LoadSelectedPreview(path, 2));
  EXPECT_EQ(Tab->SmallPreview().FileInfo1->Caption(), "30 x 20");
  EXPECT_EQ(Tab->SmallPreview().FileInfo2->Caption(), size);
  EXPECT_EQ(Tab->SmallPreview().ThumbIOView2->GetIEBitmap()->Width(), 30);
  // The other view has its own cache: a missing file shows nothing there.
  EXPECT_FALSE(Tab->LoadSelectedPreview(path, 1));
  EXPECT_EQ(Tab->SmallPreview().FileInfo1->Caption(), "");
}

TEST_F(SmallPreview, UntickingHidesBothViewsAndTheTexts) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  const String path = Dir + "/p.png";
  ASSERT_TRUE(Magick({"-size", "30x20", "xc:white", path}));
  Tab->LoadSelectedPreview(path, 1);
  Tab->SmallPreview().ChkPreview->SetChecked(false);
  EXPECT_FALSE(Tab->SmallPreview().ThumbIOView1->Visible());
  EXPECT_FALSE(Tab->SmallPreview().ThumbIOView2->Visible());
  EXPECT_FALSE(Tab->SmallPreview().FileInfo1->Visible());
  EXPECT_FALSE(Tab->SmallPreview().FileInfo3->Visible());
  EXPECT_EQ(Tab->SmallPreview().FileInfo1->Caption(), "");
  Tab->SmallPreview().ChkPreview->SetChecked(true);
  EXPECT_TRUE(Tab->SmallPreview().FileInfo1->Visible());
}

// The tree's picture follows the input list: once the list changed, the
// preview shows the file then selected, or nothing when none is.
TEST_F(SmallPreview, TheTreesPictureFollowsTheList) {
  struct TCase {
    const char* Name;
    std::function<void()> Change;
    const char* Shown;  // the size of the picture shown; "" for none
  };
  const TCase cases[] = {
      {"cleared", [this] { Tab->InputTree().BntClearClick(nullptr); }, ""},
      // The tree selects the next file in place of the one removed.
      {"removed", [this] { Tab->InputTree().BntRemoveClick(nullptr); }, "40 x 20"},
      {"sorted",
       [this] {
         Tab->InputTree().SortList->SetItemIndex(5);  // by name, descending
         Tab->InputTree().SortListClick(nullptr);
       },
       ""},
  };
  const String a = Dir + "/a.png", b = Dir + "/b.png";
  ASSERT_TRUE(SavePicture(a, 30, 20));
  ASSERT_TRUE(SavePicture(b, 40, 20));
  TSmallPreview& preview = Tab->SmallPreview();
  preview.ChkPreview->SetChecked(true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Tab->InputTree().ClearInputList();
    Add({a, b});
    TTreeView* tree = Tab->InputTree().TreeView;
    tree->Select(FindNode(tree, "a.png"));
    Tab->InputTree().TreeViewClick(tree);
    ASSERT_TRUE(preview.ThumbIOView1->Visible());
    ASSERT_EQ(preview.FileInfo1->Caption(), "30 x 20");
    c.Change();
    EXPECT_EQ(preview.ThumbIOView1->Visible(), String(c.Shown) != "");
    EXPECT_EQ(preview.FileInfo1->Caption(), c.Shown);
  }
}

// Ticking the box with the tree focused shows the tree's selected file:
// nothing once the selection was cleared, though the tree keeps its caret
// on the file clicked before, and the selected file where another is.
TEST_F(SmallPreview, TickingShowsTheTreesSelectionNotItsCaret) {
  const String a = Dir + "/a.png", b = Dir + "/b.png";
  ASSERT_TRUE(SavePicture(a, 30, 20));
  ASSERT_TRUE(SavePicture(b, 40, 20));
  Add({a, b});
  ShowForm();
  TSmallPreview& preview = Tab->SmallPreview();
  TTreeView* tree = Tab->InputTree().TreeView;
  const struct {
    const char* Name;
    std::vector<const char*> Selection;
    const char* Shown;  // the size of the picture shown; "" for none
  } cases[] = {
      {"the selection cleared", {}, ""},
      {"another file selected", {"b.png"}, "40 x 20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    preview.ChkPreview->SetChecked(false);
    tree->Select(FindNode(tree, "a.png"));
    std::vector<TTreeNode*> selection;
    for (const char* name : c.Selection) selection.push_back(FindNode(tree, name));
    tree->Select(selection);
    tree->SetFocus();
    Pump();
    ASSERT_TRUE(tree->Focused());
    ASSERT_EQ(tree->Selected(), FindNode(tree, "a.png")) << "the caret stays";
    preview.ChkPreview->SetChecked(true);
    EXPECT_EQ(preview.ThumbIOView1->Visible(), String(c.Shown) != "");
    EXPECT_EQ(preview.FileInfo1->Caption(), c.Shown);
  }
}

// The list's picture gives way once the list shows another folder, where
// nothing is selected.
TEST_F(SmallPreview, TheListsPictureGoesWithItsFolder) {
  MakeDir("one");
  MakeDir("two");
  TBitmap picture;
  picture.SetPixelFormat(TPixelFormat::pf24bit);
  picture.SetSize(30, 20);
  ASSERT_TRUE(SavePng(picture, Dir + "/one/a.png"));
  ASSERT_TRUE(SavePng(picture, Dir + "/two/b.png"));
  ShowForm();
  TSmallPreview& preview = Tab->SmallPreview();
  preview.ChkPreview->SetChecked(true);
  TZavShellList* list = Tab->Browser().ShellList;
  list->SetPath(Dir + "/one");
  Pump();
  ASSERT_EQ(list->Items()->Count(), 1);
  list->Items()->Item(0)->SetSelected(true);
  list->SetItemFocused(list->Items()->Item(0));
  Tab->Browser().ShellListClick(list);
  ASSERT_TRUE(preview.ThumbIOView2->Visible());
  ASSERT_EQ(preview.FileInfo1->Caption(), "30 x 20");
  list->SetPath(Dir + "/two");
  Pump();
  EXPECT_FALSE(preview.ThumbIOView2->Visible());
  EXPECT_EQ(preview.FileInfo1->Caption(), "");
}

// Every key that moves the file list's selection brings the preview along:
// the page keys as the arrows, Home and End.
TEST_F(SmallPreview, TheListsPictureFollowsEveryKeyThatMovesTheSelection) {
  constexpr int32_t n = 40;
  for (int32_t i = 0; i < n; ++i) ASSERT_TRUE(SavePicture(Dir + "/p" + std::to_string(100 + i) + ".png", 10 + i, 5));
  ShowForm();
  TSmallPreview& preview = Tab->SmallPreview();
  preview.ChkPreview->SetChecked(true);
  TZavShellList* list = Tab->Browser().ShellList;
  list->SetPath(Dir);
  Pump();
  ASSERT_EQ(list->Items()->Count(), n);
  list->Items()->Item(0)->SetSelected(true);
  list->SetItemFocused(list->Items()->Item(0));
  list->SetFocus();
  Pump();
  for (const uint32_t vk : {VK_NEXT, VK_NEXT, VK_PRIOR, VK_END, VK_HOME, VK_DOWN}) {
    SCOPED_TRACE("key " + std::to_string(vk));
    const int32_t before = list->ItemFocused()->Index();
    Press(vk);
    const int32_t at = list->ItemFocused()->Index();
    ASSERT_NE(at, before);
    EXPECT_TRUE(preview.ThumbIOView2->Visible());
    EXPECT_EQ(preview.FileInfo1->Caption(), std::to_string(10 + at) + " x 5");
  }
}

TEST_F(SmallPreview, UnknownAndUnreadableFilesShowNothing) {
  for (const char* name : {"text.jpg", "empty.png"}) {
    SCOPED_TRACE(name);
    const String path = Write(name, String(name) == "empty.png" ? "" : "not a picture");
    EXPECT_FALSE(Tab->LoadSelectedPreview(path, 1));
    EXPECT_EQ(Tab->SmallPreview().FileInfo1->Caption(), "");
  }
}

TEST_F(SmallPreview, GoingUpSelectsTheFolderLeft) {
  MakeDir("up/a");
  MakeDir("up/b");
  MakeDir("up/c");
  ShowForm();
  Tab->Browser().ShellList->SetPath(Dir + "/up/b");
  Pump();
  Tab->Browser().ParentButtonClick(nullptr);
  Pump();
  EXPECT_EQ(Tab->Browser().ShellList->GetPath(), Dir + "/up/");
  TListItem* sel = Tab->Browser().ShellList->Selected();
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(Tab->Browser().ShellList->GetItemPath(sel), Dir + "/up/b");
  EXPECT_EQ(Tab->Browser().ShellList->SelCount(), 1);
  EXPECT_EQ(Tab->Browser().ShellList->ItemFocused(), sel);
}

}  // namespace
