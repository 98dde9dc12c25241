// A conversion run as a user meets it, in the built program: what the run
// writes, what its rows say and what its progress window says when it ends.
// Screenshots of the steps are kept under ArtifactDir()/acceptance.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/program/acceptance/acceptance_run_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace acceptancerun;

// Two folders each holding an x.png, into one output folder without their
// structure: the first one's output stays, the second is a failed row that
// names it, nothing asks (the question stays ticked) and the window says the
// run finished with one file done and one failed.
TEST_F(AcceptanceRun, TwoFoldersOfOneNameLeaveOneOutputAndAFailedRow) {
  Name = "run-two-folders";
  const fs::path in = Root.Path() + "in", out = Root.Path() + "out";
  MakePicture(in / "a" / "x.png", 64, 48, 220, 20, 20);
  MakePicture(in / "b" / "x.png", 64, 48, 20, 20, 220);
  fs::create_directories(out);
  TProgramDriver p(Root.Path() + "two-folders");
  PresetConvertSettings(p, out, [&](TPictovalSettings& s) { s.UsefolderStructure = false; });
  TPixels screen;
  TArea dialog{};
  ASSERT_TRUE(RunEndsWith(p, in, "Finished: 1 of 2 files done, 1 failed", screen, dialog))
      << "the window does not say the run finished";
  EXPECT_EQ(gAcceptance->Input.FindShownWindow("Confirm"), 0u) << "a question about the run's own file";
  EXPECT_EQ(gAcceptance->Input.FindShownWindow("Error"), 0u);
  // The second row names the first source, whole where the pointer rests.
  const String taken =
      "Failed: another file of this run was saved under this name (from " + (in / "a" / "x.png").string() + ")";
  EXPECT_TRUE(ShowsWholeReason(p, screen, dialog, 1, taken)) << "the second row does not name the first source";
  p.Shot(Name + "-hint");
  // One output, the first folder's picture.
  const std::vector<fs::path> files = [&] {
    std::vector<fs::path> f;
    for (const auto& e : fs::directory_iterator(out)) f.push_back(e.path().filename());
    return f;
  }();
  EXPECT_EQ(files, std::vector<fs::path>{"x.png"});
  int32_t w = 0, h = 0;
  EXPECT_EQ(CentreOf(out / "x.png", w, h), 0xDC1414);
  ASSERT_TRUE(p.Keys({"Return"}));
  ExpectCleanClose(p);
}

// A crop larger than the picture changes nothing: the output keeps the
// picture's size and the row says the crop was not applied (whole in the
// hint where the pointer rests on it).
TEST_F(AcceptanceRun, ACropLargerThanThePictureIsNamedInTheRow) {
  Name = "run-crop-larger";
  const fs::path in = Root.Path() + "in", out = Root.Path() + "out";
  MakePicture(in / "small.png", 200, 150, 30, 160, 60);
  fs::create_directories(out);
  TProgramDriver p(Root.Path() + "crop");
  PresetConvertSettings(p, out, [&](TPictovalSettings& s) {
    s.UseAdvancedOptions = true;
    TOptionsInfo& o = *s.AdvancedOptions;
    o.UseCrop = true;
    o.CropLossless = false;
    o.CropMethod = 0;
    o.CropUseXY = false;
    o.CropW = 1200;
    o.CropH = 900;
  });
  TPixels screen;
  TArea dialog{};
  ASSERT_TRUE(RunEndsWith(p, in, "Finished: 1 of 1 file done", screen, dialog))
      << "the window does not say the run finished";
  int32_t w = 0, h = 0;
  EXPECT_EQ(CentreOf(out / "small.png", w, h), 0x1EA03C);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 150);
  EXPECT_TRUE(ShowsWholeReason(p, screen, dialog, 0, "Done; crop larger than the picture, not applied"))
      << "the row does not name the crop";
  p.Shot(Name + "-hint");
  ASSERT_TRUE(p.Keys({"Return"}));
  ExpectCleanClose(p);
}

// Places on the convert tab as the program lays it out maximised on the
// 1280 x 1024 screen of a first start, in client coordinates of the main
// window.
struct TSpot {
  int32_t X, Y;
};
constexpr TSpot kSourceFolder{100, 60}, kFirstInput{400, 88}, kInputListBelowItsItems{900, 260}, kAddAll{1227, 119},
    kStart{1218, 978};

void ClickOn(TProgramDriver& P, TSpot S) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(P.Window(x, y, w, h));
  P.Click(x + S.X, y + S.Y);
  ASSERT_TRUE(P.Settle());
}

// With the folder structure kept, folder f of the input list names an
// output folder. Its item clicked, then the list's empty area, clears the
// selection: a picture added then stands at the top level and is written
// into the output folder itself, not into f.
TEST_F(AcceptanceRun, APictureAddedAfterAFolderWasClickedAwayGoesToTheOutputFolder) {
  Name = "run-clicked-away";
  const fs::path in = Root.Path() + "in", more = Root.Path() + "more", out = Root.Path() + "out";
  MakePicture(in / "f" / "a.png", 40, 30, 220, 20, 20);
  MakePicture(more / "b.png", 40, 30, 20, 20, 220);
  fs::create_directories(out);
  TProgramDriver p(Root.Path() + "clicked-away");
  PresetConvertSettings(p, out, [&](TPictovalSettings& s) { s.UsefolderStructure = true; });
  Start(p);
  AddAllOf(p, in);
  ClickOn(p, kSourceFolder);
  ASSERT_TRUE(p.Keys({"ctrl+a"}));
  ASSERT_TRUE(p.Type(more.string()));
  ASSERT_TRUE(p.Keys({"Return"}));
  ClickOn(p, kFirstInput);
  p.Shot(Name + "-folder-clicked");
  ClickOn(p, kInputListBelowItsItems);
  ClickOn(p, kAddAll);
  p.Shot(Name + "-added");
  if (HasFatalFailure()) return;
  ClickOn(p, kStart);
  TPixels screen;
  TArea dialog{};
  ASSERT_TRUE(RunUntil(p, "Finished: 2 of 2 files done", screen, dialog)) << "the run does not finish";
  p.Shot(Name + "-ended");
  EXPECT_TRUE(fs::exists(out / "f" / "a.png"));
  EXPECT_TRUE(fs::exists(out / "b.png")) << "the picture added at the top level";
  EXPECT_FALSE(fs::exists(out / "f" / "b.png"));
  ASSERT_TRUE(p.Keys({"Return"}));
  ExpectCleanClose(p);
}

}  // namespace
