#include "app/batch/batchrunner.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/batch/convertroad.h"
#include "app/batch/outputformat.h"
#include "app/settings/commonclass.h"

namespace {

// A run's names by the walk alone: two files at the top, a folder with an
// empty folder and a folder inside it, one more file at the top.
TEST(BatchRunner, CounterRestartsAroundFoldersKeptApart) {
  const std::vector<TJobInput> inputs = {
      {"/in/t1.png", ""},        {"/in/t2.png", ""},        {"/in/A", "A", true},  {"/in/A/a1.png", "A"},
      {"/in/A/a2.png", "A"},     {"/in/A/E", "A/E", true},  {"/in/A/a3.png", "A"}, {"/in/A/B", "A/B", true},
      {"/in/A/B/b1.png", "A/B"}, {"/in/A/B/b2.png", "A/B"}, {"/in/A/a4.png", "A"}, {"/in/t3.png", ""},
  };
  const char* const files[] = {"t1", "t2", "A/a1", "A/a2", "A/a3", "A/B/b1", "A/B/b2", "A/a4", "t3"};
  struct TCase {
    const char* Name;
    bool Structure, Continue, Beside;
    std::vector<String> Expected;
  };
  const TCase cases[] = {
      // An empty folder ends a run of numbers as any other folder does.
      {"structure",
       true,
       false,
       false,
       {"/out/n01.png", "/out/n02.png", "/out/A/n01.png", "/out/A/n02.png", "/out/A/n01.png", "/out/A/B/n01.png",
        "/out/A/B/n02.png", "/out/A/n01.png", "/out/n01.png"}},
      {"continued",
       true,
       true,
       false,
       {"/out/n01.png", "/out/n02.png", "/out/A/n03.png", "/out/A/n04.png", "/out/A/n05.png", "/out/A/B/n06.png",
        "/out/A/B/n07.png", "/out/A/n08.png", "/out/n09.png"}},
      {"flat",
       false,
       false,
       false,
       {"/out/n01.png", "/out/n02.png", "/out/n03.png", "/out/n04.png", "/out/n05.png", "/out/n06.png", "/out/n07.png",
        "/out/n08.png", "/out/n09.png"}},
      {"beside",
       true,
       false,
       true,
       {"n01.png", "n02.png", "n01.png", "n02.png", "n01.png", "n01.png", "n02.png", "n01.png", "n01.png"}},
  };
  TIOParas paras;
  TOptionsInfo options;
  TConvertRoad road(nullptr, [](int32_t) { return String(); });
  TBatchRunner runner(road);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRunOutput o;
    o.OutputFolder = "/out";
    o.FolderStructure = c.Structure;
    o.ContinueSN = c.Continue;
    o.BesideSource = c.Beside;
    o.Rename = true;
    o.Pattern = "n##";
    const TConvertJob job = MakeConvertJob(ofPNG, paras, options, TConvertSwitches{}, o, inputs);
    for (size_t i = 0; i < std::size(files); ++i)
      EXPECT_EQ(runner.PlannedDestination(job, String("/in/") + files[i] + ".png"), c.Expected[i]) << files[i];
  }
  EXPECT_EQ(runner.PlannedDestination(MakeConvertJob(ofPNG, paras, options, {}, {}, inputs), "/in/none.png"), "");
}

}  // namespace
