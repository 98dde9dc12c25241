// The rename tab of the built program as a user meets it: a find and replace
// that would leave a file nothing but its extension, and a file that comes
// into the list twice. The files are checked on disk; the windows' lines are
// read from the screen. Screenshots go to ArtifactDir()/acceptance as
// rename-*.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/program/acceptance/acceptance_run_testing.h"
#include "app/program/acceptance/program_driver_testing.h"

namespace {

namespace fs = std::filesystem;
using acceptancerun::TArea;
using acceptancerun::TPixels;

// Places on the rename tab as the program lays it out maximised on the
// 1280 x 1024 screen, in client coordinates of the main window.
struct TSpot {
  int32_t X, Y;
};
constexpr TSpot kSourceFolder{100, 60}, kAddAll{1227, 119}, kFindAndReplace{950, 800}, kPreview{1023, 978},
    kStart{1218, 978};
// The input list's side: its count label, its list and its buttons.
constexpr TArea kListSide{780, 47, 1280, 817};

class AcceptanceRename : public TAcceptanceCase {
 protected:
  void Click(TProgramDriver& P, TSpot S) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(P.Window(x, y, w, h));
    P.Click(x + S.X, y + S.Y);
    ASSERT_TRUE(P.Settle());
  }
  TArea OnScreen(TProgramDriver& P, TArea A) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    EXPECT_TRUE(P.Window(x, y, w, h));
    return TArea{x + A.Left, y + A.Top, x + A.Right, y + A.Bottom};
  }
  // The rename page chosen by keys (the page tabs have the focus at start),
  // its file list opened on Folder and everything in it added.
  void AddAllOfOnRenamePage(TProgramDriver& P, const fs::path& Folder, bool ChoosePage = true) {
    if (ChoosePage)
      ASSERT_TRUE(P.Keys({"Right", "Tab"}));
    else
      Click(P, kSourceFolder);
    ASSERT_TRUE(P.Keys({"ctrl+a"}));
    ASSERT_TRUE(P.Type(Folder.string()));
    ASSERT_TRUE(P.Keys({"Return"}));
    Click(P, kAddAll);
  }
  // A window of that title is shown, its area and the screen once its top
  // lines show Line.
  bool WindowShows(TProgramDriver& P, const char* Title, const String& Line, TPixels& Screen, TArea& Area) {
    unsigned long window = 0;
    if (!WaitFor([&] { return (window = gAcceptance->Input.FindShownWindow(Title)) != 0; })) return false;
    int32_t x = 0, y = 0, w = 0, h = 0;
    gAcceptance->Input.Geometry(window, x, y, w, h);
    Area = TArea{x, y, x + w, y + h};
    const TArea top{x, y, x + std::min(w, 700), y + 80};
    return WaitFor([&] { return P.Settle() && P.Grab(Screen) && ShowsAny(Screen, Line, top); });
  }
  // In the dialogs' fonts, the windows' Arial or a skinned label's Arial of
  // 14 pixels.
  static bool ShowsAny(const TPixels& Screen, const String& Text, TArea R) {
    return acceptancerun::ShowsText(Screen, Text, R) || acceptancerun::ShowsTextIn(Screen, Text, "Arial", R) ||
           acceptancerun::ShowsTextIn(Screen, Text, "Arial", R, 14);
  }
  static std::set<std::string> Names(const fs::path& Folder) {
    std::set<std::string> r;
    for (const auto& e : fs::directory_iterator(Folder)) r.insert(e.path().filename().string());
    return r;
  }

  TempDir Root{"acceptance-rename"};
};

// Find " three", replace with nothing: " three.png" would become the hidden
// ".png". The preview marks it as a conflict, the run refuses it with the
// reason "a/b" gets, and it keeps its name on disk; "two three.png" beside it
// becomes "two.png".
TEST_F(AcceptanceRename, AFindAndReplaceThatEmptiesANameIsRefused) {
  const fs::path dir = Root.Path() + "names";
  acceptancerun::MakePicture(dir / " three.png", 40, 30, 200, 30, 30);
  acceptancerun::MakePicture(dir / "two three.png", 40, 30, 30, 30, 200);
  ASSERT_FALSE(HasFatalFailure());
  TProgramDriver p(Root.Path() + "emptied");
  Start(p);
  AddAllOfOnRenamePage(p, dir);
  if (HasFatalFailure()) return;
  TPixels screen;
  ASSERT_TRUE(p.Grab(screen));
  EXPECT_TRUE(ShowsAny(screen, "2 files", OnScreen(p, kListSide))) << "both files listed";
  // The find-and-replace mode gives its first find field the keys.
  Click(p, kFindAndReplace);
  ASSERT_TRUE(p.Type(" three"));
  p.Shot("rename-emptied-settings");

  Click(p, kPreview);
  TArea area{};
  EXPECT_TRUE(WindowShows(p, "Rename preview", "2 files, 1 with a conflict", screen, area))
      << "the preview does not mark the conflict";
  EXPECT_TRUE(ShowsAny(screen, "Conflict: the new name is not a valid file name", area));
  p.Shot("rename-emptied-preview");
  ASSERT_TRUE(p.Keys({"Escape"}));
  ASSERT_TRUE(WaitFor([] { return gAcceptance->Input.FindShownWindow("Rename preview") == 0; }));

  Click(p, kStart);
  ASSERT_TRUE(WaitFor([] { return gAcceptance->Input.FindShownWindow("Confirm") != 0; }, "the question"));
  ASSERT_TRUE(p.Keys({"Return"}));
  EXPECT_TRUE(WindowShows(p, "Batch rename", "Finished: 1 of 2 files renamed, 1 failed", screen, area))
      << "the run does not say the rename was refused";
  p.Shot("rename-emptied-run");
  ASSERT_TRUE(p.Keys({"Return"}));
  ASSERT_TRUE(WaitFor([] { return gAcceptance->Input.FindShownWindow("Batch rename") == 0; }));
  EXPECT_EQ(Names(dir), (std::set<std::string>{" three.png", "two.png"})) << "no hidden .png";
  ExpectCleanClose(p);
}

// Folder dd added, then its file moveme.jpg (and the other one) again from
// the folder's own listing: the list keeps one entry per file, "2 files",
// and the run renames each once, "2 of 2".
TEST_F(AcceptanceRename, AFileAddedTwiceIsListedOnce) {
  const fs::path top = Root.Path() + "top";
  acceptancerun::MakePicture(top / "dd" / "moveme.png", 40, 30, 200, 30, 30);
  acceptancerun::MakePicture(top / "dd" / "other.png", 40, 30, 30, 30, 200);
  ASSERT_FALSE(HasFatalFailure());
  TProgramDriver p(Root.Path() + "twice");
  Start(p);
  AddAllOfOnRenamePage(p, top);
  if (HasFatalFailure()) return;
  TPixels screen;
  ASSERT_TRUE(p.Grab(screen));
  EXPECT_TRUE(ShowsAny(screen, "2 files", OnScreen(p, kListSide))) << "the folder's two files";
  AddAllOfOnRenamePage(p, top / "dd", false);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(p.Grab(screen));
  p.Shot("rename-twice-listed");
  EXPECT_TRUE(ShowsAny(screen, "2 files", OnScreen(p, kListSide))) << "a file listed twice";
  EXPECT_FALSE(ShowsAny(screen, "4 files", OnScreen(p, kListSide)));

  Click(p, kStart);
  ASSERT_TRUE(WaitFor([] { return gAcceptance->Input.FindShownWindow("Confirm") != 0; }, "the question"));
  ASSERT_TRUE(p.Keys({"Return"}));
  TArea area{};
  EXPECT_TRUE(WindowShows(p, "Batch rename", "Finished: 2 of 2 files renamed", screen, area))
      << "the counts do not follow the files on disk";
  p.Shot("rename-twice-run");
  ASSERT_TRUE(p.Keys({"Return"}));
  ASSERT_TRUE(WaitFor([] { return gAcceptance->Input.FindShownWindow("Batch rename") == 0; }));
  EXPECT_EQ(Names(top / "dd"), (std::set<std::string>{"Image00001.png", "Image00002.png"}));
  ExpectCleanClose(p);
}

}  // namespace
