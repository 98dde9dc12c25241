// A run whose outputs fall on its own sources, in the built program: no
// source is replaced by another one's output. Screenshots of the steps are
// kept under ArtifactDir()/acceptance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program/acceptance/acceptance_run_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace acceptancerun;

// A picture of one colour made by ImageMagick, as a user's files are.
void MakeWithMagick(const fs::path& Path, const char* Colour) {
  const TToolRun r =
      RunToolCaptured({ToolPath("convert"), "-size", "64x48", std::string("xc:") + Colour, Path.string()});
  ASSERT_EQ(r.ExitStatus, 0) << Path;
}

bool NearColour(int64_t A, int64_t B) {
  for (int shift : {16, 8, 0})
    if (std::abs(((A >> shift) & 0xFF) - ((B >> shift) & 0xFF)) > 8) return false;
  return true;
}

// A folder holds a.bmp (red) and a.jpg (blue); both go to JPEG into that
// folder, the question unticked by the user. a.bmp's output would replace a.jpg, a
// picture of the run: its row fails and names it, and a.jpg, converted into
// itself, is still the blue picture.
TEST_F(AcceptanceRun, AnOutputDoesNotReplaceAnotherPictureOfTheRun) {
  if (!HaveTool("convert")) {
    if (RunningInCI()) FAIL() << "convert is not installed (Debian package imagemagick)";
    GTEST_SKIP() << "convert is not installed (Debian package imagemagick)";
  }
  Name = "run-own-source";
  const fs::path in = Root.Path() + "in";
  fs::create_directories(in);
  MakeWithMagick(in / "a.bmp", "rgb(220,20,20)");
  MakeWithMagick(in / "a.jpg", "rgb(20,20,220)");
  int32_t w = 0, h = 0;
  const int64_t blue = CentreOf(in / "a.jpg", w, h);
  TProgramDriver p(Root.Path() + "own-source");
  PresetConvertSettings(p, in, [&](TPictovalSettings& s) { s.OutputFormat = 0; });
  // Every start ticks "Ask before overwriting": the user unticks it.
  Start(p);
  AddAllOf(p, in);
  std::vector<std::string> keys = Tabs("BntAddAll", "BntAsk");
  keys.push_back("space");
  ASSERT_TRUE(p.Keys(keys));
  p.Shot(Name + "-unticked");
  keys = Tabs("BntAsk", "BntStart");
  keys.push_back("Return");
  ASSERT_TRUE(p.Keys(keys));
  TPixels screen;
  TArea dialog{};
  ASSERT_TRUE(RunUntil(p, "Finished: 1 of 2 files done, 1 failed", screen, dialog))
      << "the window does not say the run finished";
  p.Shot(Name + "-ended");
  EXPECT_EQ(gAcceptance->Input.FindShownWindow("Confirm"), 0u) << "a question with the box unticked";
  EXPECT_EQ(gAcceptance->Input.FindShownWindow("Error"), 0u);
  const String refused = "Failed: " + (in / "a.jpg").string() + " is a picture of this run and is not replaced";
  EXPECT_TRUE(ShowsWholeReason(p, screen, dialog, 0, refused)) << "the first row does not name a.jpg";
  p.Shot(Name + "-hint");
  EXPECT_TRUE(NearColour(CentreOf(in / "a.jpg", w, h), blue)) << "a.jpg is no longer the blue picture";
  EXPECT_TRUE(fs::exists(in / "a.bmp"));
  ASSERT_TRUE(p.Keys({"Return"}));
  ExpectCleanClose(p);
}

// A scan whose header names a directory past its end (a copy cut before
// the directory that most writers put last), converted to TIFF into its own
// folder, the overwrite question answered Yes: the row fails and says why,
// and the scan is as it was, never a blank 1 x 1 picture in its place.
TEST_F(AcceptanceRun, ATiffWithNoPageIsAFailedRowAndStaysAsItWas) {
  if (!HaveTool("convert")) {
    if (RunningInCI()) FAIL() << "convert is not installed (Debian package imagemagick)";
    GTEST_SKIP() << "convert is not installed (Debian package imagemagick)";
  }
  Name = "run-tiff-no-page";
  const fs::path in = Root.Path() + "in";
  fs::create_directories(in);
  const fs::path scan = in / "scan.tif";
  const TToolRun made =
      RunToolCaptured({ToolPath("convert"), "-size", "200x150", "plasma:", "-compress", "lzw", scan.string()});
  ASSERT_EQ(made.ExitStatus, 0);
  std::string bytes;
  {
    std::ifstream f(scan, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 8u);
  const auto past = uint32_t(bytes.size() + 4096);
  for (int k = 0; k < 4; ++k) bytes[4 + size_t(k)] = char(uint8_t(past >> (8 * k)));
  {
    std::ofstream f(scan, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  TProgramDriver p(Root.Path() + "tiff-no-page");
  PresetConvertSettings(p, in, [&](TPictovalSettings& s) { s.OutputFormat = 5; });
  Start(p);
  AddAllOf(p, in);
  std::vector<std::string> keys = Tabs("BntAddAll", "BntStart");
  keys.push_back("Return");
  ASSERT_TRUE(p.Keys(keys));
  ASSERT_TRUE(WaitFor([&] { return gAcceptance->Input.FindShownWindow("Confirm") != 0; }, "the overwrite question"));
  ASSERT_TRUE(p.Settle());
  p.Shot(Name + "-question");
  ASSERT_TRUE(p.Chord("Return"));  // Yes
  TPixels screen;
  TArea dialog{};
  ASSERT_TRUE(RunUntil(p, "Finished: 0 of 1 file done, 1 failed", screen, dialog))
      << "the window does not say the run finished with the file failed";
  p.Shot(Name + "-ended");
  EXPECT_EQ(gAcceptance->Input.FindShownWindow("Error"), 0u);
  EXPECT_TRUE(ShowsWholeReason(p, screen, dialog, 0, "Failed: the TIFF file ends before its first page"))
      << "the row does not say why";
  p.Shot(Name + "-row");
  std::string after;
  {
    std::ifstream f(scan, std::ios::binary);
    after.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  EXPECT_TRUE(after == bytes) << "the scan was replaced";
  ASSERT_TRUE(p.Keys({"Return"}));
  ExpectCleanClose(p);
}

}  // namespace
