/*
 * Tests of the rename engine: how it builds new names from a template or from find-and-replace
 * pairs, which names it accepts, and what a run or a preview reports for each file in the input
 * tree. Each test works through the TRenameTest fixture. It fills the tree with AddFile or Add,
 * sets Engine.Settings, opens a dialog with RealRunDialog or PreviewDialog, and calls
 * Engine.RunRename. Rows then reads the dialog's list, and Listing or Digests show what happened
 * on disk. Several tests replace the engine's hooks (Rename, FileExistsProbe, SameFile) to produce
 * system errors or case-insensitive behaviour without a matching disk.
 */
#include "app/rename/renameengine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/rename/camerafixture_testing.h"
#include "app/rename/rename_testing.h"
#include "app/settings/marloutils.h"
#include "platform/rtl/dates.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/timezone_testing.h"

namespace {

using TRenameEngineTest = TRenameTest;

// One table of single-name builds. Each case sets its own CaseIndex and counter, so the cases do
// not depend on each other's order.
TEST_F(TRenameEngineTest, TemplateNames) {
  // Pinning UTC makes the time written by SetFileDate read back as the same fields, so $y..$s give
  // 2004-09-30 12:34:56.
  TimeZoneGuard tz("UTC");
  ForceDirectories(Dir / "ABC");
  const String dated = Dir / "ABC/shot.png";
  Write(dated);
  ASSERT_TRUE(SetFileDate(dated, EncodeDate(2004, 9, 30) + EncodeTime(12, 34, 56, 0)));
  // Gives "#" followed by 300 'x'. The matching case expects only 100 of them kept after the
  // number.
  const String longTail = "#" + String(150 * 2, 'x');
  String accents;
  // 150 two-byte characters, 300 bytes. The case keeps substr(0, 200), which is 100 characters, so
  // the limit counts code points.
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";  // é
  // Start is the number the first file should get. CaseIndex picks the extension case in these
  // cases: 0 keeps it, 1 lowers it, 2 raises it, and 5 keeps it.
  struct TCase {
    const char* Why;
    String Path, Template;
    int32_t Start, CaseIndex;
    String Expected;
  } cases[] = {
      {"counter of five", Dir / "a.jpg", "Image#####", 1, 0, "Image00001.jpg"},
      {"only the first run counts", Dir / "a.jpg", "A##B##", 1, 0, "A01B##.jpg"},
      {"never cut", Dir / "a.jpg", "X##", 100000, 0, "X100000.jpg"},
      {"parent folder", Dir / "ABC/a.jpg", "$P_#####", 32, 0, "ABC_00032.jpg"},
      {"lower-case tokens", dated, "$y-$m-$d_$h$n$s_$p", 1, 0, "2004-09-30_123456_ABC.png"},
      {"date tokens stay for a missing file", Dir / "gone.jpg", "$Y_#", 1, 0, "$Y_1.jpg"},
      {"the name", Dir / "x.jpg", "*_tn", 1, 0, "x_tn.jpg"},
      {"a # of the name counts", Dir / "a#b.jpg", "*", 7, 0, "a7b.jpg"},
      {"100 characters after the run", Dir / "a.jpg", longTail, 1, 0, "1" + String(100, 'x') + ".jpg"},
      {"code points, not bytes", Dir / "a.jpg", "#" + accents, 1, 0, "1" + accents.substr(0, 200) + ".jpg"},
      {"extension unchanged", Dir / "A.JpG", "I#", 1, 0, "I1.JpG"},
      {"extension lower", Dir / "A.JPG", "I#", 1, 1, "I1.jpg"},
      {"extension upper", Dir / "a.jpg", "I#", 1, 2, "I1.JPG"},
      {"other index unchanged", Dir / "a.Jpg", "I#", 1, 5, "I1.Jpg"},
      {"a dot-file has no extension", Dir / ".profile", "*_#", 1, 2, ".profile_1"},
  };
  for (const TCase& c : cases) {
    Engine.Settings.CaseIndex = c.CaseIndex;
    // The counter is set one below Start because each build advances it before use. For example,
    // Start 32 sets it to 31, and "$P_#####" then gives "ABC_00032".
    Engine.SetCounter(c.Start - 1);
    EXPECT_EQ(Engine.BuildTemplateName(c.Path, c.Template), c.Expected) << c.Why;
  }
}

// The counter advances on every build, even when the template has no "#". "*_tn" uses up 1, so the
// next file gets 00002.
TEST_F(TRenameEngineTest, CounterAdvancesForEveryFile) {
  Engine.SetCounter(0);
  EXPECT_EQ(Engine.BuildTemplateName(Dir / "a.jpg", "*_tn"), "a_tn.jpg");
  EXPECT_EQ(Engine.BuildTemplateName(Dir / "b.png", "Image#####"), "Image00002.png");
}

// The pairs apply one after another to the name part, each working on the last one's result: "ab"
// becomes "bb" after a->b, then "cc" after b->c.
TEST_F(TRenameEngineTest, FindAndReplacePairs) {
  struct TCase {
    const char* Why;
    String Name;
    std::vector<std::pair<String, String>> Pairs;
    bool MatchCase;
    String Expected;
  } cases[] = {
      {"pairs in order", "ab.jpg", {{"a", "b"}, {"b", "c"}}, false, "cc.jpg"},
      {"empty replacement deletes", "img_001.jpg", {{"IMG", ""}}, false, "_001.jpg"},
      {"match case", "img_001.jpg", {{"IMG", ""}}, true, "img_001.jpg"},
      {"extension untouched", "jpg.jpg", {{"jpg", "x"}}, false, "x.jpg"},
      {"every occurrence", "aXaXa.png", {{"x", "-"}}, false, "a-a-a.png"},
      {"empty find skipped", "abc.gif", {{"", "z"}, {"", ""}, {"c", "C"}}, true, "abC.gif"},
      {"unicode case", "\xC3\xA9t\xC3\xA9.jpg", {{"\xC3\x89T\xC3\x89", "summer"}}, false, "summer.jpg"},
  };
  for (const TCase& c : cases) {
    // Resetting the settings clears Find and Replace slots that a longer earlier case filled.
    Engine.Settings = TRenameSettings{};
    Engine.Settings.TemplateMode = false;
    Engine.Settings.MatchCase = c.MatchCase;
    // Pair i goes into slot i of the Find and Replace arrays.
    for (size_t i = 0; i < c.Pairs.size(); ++i) {
      Engine.Settings.Find[i] = c.Pairs[i].first;
      Engine.Settings.Replace[i] = c.Pairs[i].second;
    }
    EXPECT_EQ(Engine.BuildReplacedName(Dir / c.Name), c.Expected) << c.Why;
  }
}

// Which new names may stand in the file's folder: the name part before the
// file's own extension holds more than dots and blanks, and nothing leads
// out of the folder.
TEST_F(TRenameEngineTest, NameChecks) {
  // Extension is the file's own extension. A name that is only dots and blanks before it is
  // refused, and ".PNG" still matches ".png".
  struct TCase {
    const char* Why;
    String Name, Extension;
    bool Acceptable;
  } cases[] = {
      {"empty", "", "", false},
      {"a dot", ".", "", false},
      {"two dots", "..", "", false},
      {"dots only", "...", "", false},
      {"blanks only", "   ", "", false},
      {"a tab", "\t", "", false},
      {"a separator", "a/b", "", false},
      {"up and out", "../x", "", false},
      {"a backslash", "a\\b", "", false},
      {"a NUL", String("a\0b", 3), "", false},
      {"the extension alone", ".png", ".png", false},
      {"a blank before it", " .png", ".png", false},
      {"dots before it", "...png", ".png", false},
      {"blanks and dots before it", ". .png", ".png", false},
      {"the extension alone in another case", ".PNG", ".png", false},
      {"a letter", "a", "", true},
      {"a dot-file without extension", ".jpg", "", true},
      {"a name and its extension", "a.png", ".png", true},
      {"a blank inside", "a b.JPG", ".JPG", true},
      {"a hidden name before it", ".x.png", ".png", true},
      {"a name made of the extension", "png.png", ".png", true},
      {"another extension", "a.jpg", ".png", true},
      {"a letter beside dots", ".a.", "", true},
      {"accents", "\xC3\xA9.png", ".png", true},
      {"a digit", "1.png", ".png", true},
  };
  // The failure message quotes the name, so blank, tab and NUL cases can be told apart.
  for (const TCase& c : cases)
    EXPECT_EQ(IsAcceptableNewName(c.Name, c.Extension), c.Acceptable) << c.Why << ": \"" << c.Name << "\"";
  // A leading dot does not start an extension, only the last dot counts, and a dot in a folder
  // name is ignored.
  EXPECT_EQ(NameExtension("/x/.profile"), "");
  EXPECT_EQ(NameExtension("/x/a.b.JPG"), ".JPG");
  EXPECT_EQ(NameExtension("/x.d/noext"), "");
}

// Top-level A, folder F with two files, top-level B, all renamed "Image#".
class CounterWalk : public TRenameTest, public ::testing::WithParamInterface<bool> {};

// Run twice by the parameter: with ContinueSN the count runs on through F and back, and without it
// the count restarts after the folder.
TEST_P(CounterWalk, NumbersFolders) {
  const bool continueSN = GetParam();
  ForceDirectories(Dir / "F");
  AddFile(nullptr, Dir / "A.jpg");
  // The final true adds F as a folder node, so f1 and f2 go under it.
  TTreeNode* f = Add(nullptr, Dir / "F", true);
  AddFile(f, Dir / "F/f1.jpg");
  AddFile(f, Dir / "F/f2.jpg");
  AddFile(nullptr, Dir / "B.jpg");
  Engine.Settings.Template = "Image#";
  Engine.Settings.ContinueSN = continueSN;
  const auto before = Listing(Dir.Path());
  TBatchRenameDialog* d = RealRunDialog();
  Engine.RunRename();
  if (continueSN) {
    EXPECT_EQ(Rows(d), (std::vector<String>{"A.jpg -> Image1.jpg Renamed", "f1.jpg -> Image2.jpg Renamed",
                                            "f2.jpg -> Image3.jpg Renamed", "B.jpg -> Image4.jpg Renamed"}));
  } else {
    // B numbers from the start again and meets A's new name.
    EXPECT_EQ(Rows(d), (std::vector<String>{"A.jpg -> Image1.jpg Renamed", "f1.jpg -> Image1.jpg Renamed",
                                            "f2.jpg -> Image2.jpg Renamed", "B.jpg -> Image1.jpg Exists, skipped"}));
    // The skipped file keeps both its name and its contents.
    EXPECT_EQ(Read(Dir / "B.jpg"), "B.jpg");
  }
  EXPECT_EQ(Read(Dir / "Image1.jpg"), "A.jpg");
  // Renamed and skipped counts follow the rows: four and none, or three and one.
  EXPECT_EQ(d->RenamedCount(), continueSN ? 4 : 3);
  EXPECT_EQ(d->SkippedCount(), continueSN ? 0 : 1);
  // No file lost: the same contents under new names.
  std::multiset<String> a, b;
  // The contents are compared as multisets, because the names change but each content must appear
  // exactly as often as before.
  for (const auto& [name, content] : before) a.insert(content);
  for (const auto& [name, content] : Listing(Dir.Path())) b.insert(content);
  EXPECT_EQ(a, b);
}

// Instantiates NumbersFolders for ContinueSN false and true.
INSTANTIATE_TEST_SUITE_P(ContinueSN, CounterWalk, ::testing::Bool());

TEST_F(TRenameEngineTest, MoveAsideFreesTheNameALaterInputHolds) {
  AddFile(nullptr, Dir / "p.jpg");
  AddFile(nullptr, Dir / "Image1.jpg");
  Engine.Settings.Template = "Image#";
  TBatchRenameDialog* d = RealRunDialog();
  Engine.RunRename();
  // The moved file shows its earlier name and starts from the one it got.
  EXPECT_EQ(Rows(d), (std::vector<String>{"p.jpg -> Image1.jpg Renamed", "Image1.jpg -> Image2.jpg Renamed"}));
  // The contents show which file ended under which name.
  EXPECT_EQ(Listing(Dir.Path()), (std::map<String, String>{{"Image1.jpg", "p.jpg"}, {"Image2.jpg", "Image1.jpg"}}));
}

// A renamed file's node shows its new name at once, read as Windows-1252
// where it is not UTF-8; its record keeps the bytes the file has.
TEST_F(TRenameEngineTest, ARenamedNodeShowsItsNewName) {
  // The bytes E9 't' E9 are not valid UTF-8, so the node text must be decoded as Windows-1252.
  TTreeNode* node = AddFile(nullptr, Dir / "\xE9t\xE9.jpg");
  Engine.Settings.Template = "*_#";
  RealRunDialog();
  Engine.RunRename();
  EXPECT_TRUE(FileExists(Dir / "\xE9t\xE9_1.jpg"));
  EXPECT_EQ(node->Text(), "\xC3\xA9t\xC3\xA9_1.jpg");
  // The record path keeps the raw bytes so the file can still be found.
  EXPECT_EQ(static_cast<TMyFileObject*>(node->Data())->Path, Dir / "\xE9t\xE9_1.jpg");
}

// Image1_2.jpg is a file and Image1_3.jpg a folder, so both are taken and the blocking input goes
// to Image1_4.jpg.
TEST_F(TRenameEngineTest, MoveAsideTakesTheFirstFreeNumber) {
  AddFile(nullptr, Dir / "p.jpg");
  TTreeNode* later = AddFile(nullptr, Dir / "Image1.jpg");
  Write(Dir / "Image1_2.jpg");
  ForceDirectories(Dir / "Image1_3.jpg");
  Engine.Settings.Template = "Image#";
  // Called directly with the node of p.jpg and the path it wants. It returns true once the path is
  // free.
  EXPECT_TRUE(Engine.MoveAsideBlockingFile(Tree->Items()->GetFirstNode(), Dir / "Image1.jpg"));
  // Only the record follows the move. The node text keeps "Image1.jpg" until that file's own
  // rename.
  EXPECT_EQ(static_cast<TMyFileObject*>(later->Data())->Path, Dir / "Image1_4.jpg");
  EXPECT_EQ(later->Text(), "Image1.jpg");
  EXPECT_EQ(Read(Dir / "Image1_4.jpg"), "Image1.jpg");
  // The existing Image1_2.jpg is left untouched.
  EXPECT_EQ(Read(Dir / "Image1_2.jpg"), "Image1_2.jpg");
}

// Unlike template mode, find-and-replace does not move a later input aside, so p.jpg fails against
// Image1.jpg.
TEST_F(TRenameEngineTest, FindAndReplaceCollisionFails) {
  AddFile(nullptr, Dir / "p.jpg");
  AddFile(nullptr, Dir / "Image1.jpg");
  Engine.Settings.TemplateMode = false;
  Engine.Settings.Find[0] = "p";
  Engine.Settings.Replace[0] = "Image1";
  TBatchRenameDialog* d = RealRunDialog();
  Engine.RunRename();
  EXPECT_EQ(Rows(d), (std::vector<String>{"p.jpg -> Image1.jpg Failed: another file has this name",
                                          "Image1.jpg -> Image1.jpg Unchanged"}));
  EXPECT_EQ(Listing(Dir.Path()), (std::map<String, String>{{"Image1.jpg", "Image1.jpg"}, {"p.jpg", "p.jpg"}}));
  EXPECT_EQ(d->FailedCount(), 1);
  // The "Unchanged" row counts as skipped.
  EXPECT_EQ(d->SkippedCount(), 1);
}

// Each pass uses a fresh folder and a cleared tree. Replace[0] stays at its default, so the match
// is deleted.
TEST_F(TRenameEngineTest, EmptyReplacementAndMatchCase) {
  for (bool matchCase : {false, true}) {
    TempDir dir("renamecase");
    Tree->Items()->Clear();
    Write(dir / "img_001.jpg");
    Add(nullptr, dir / "img_001.jpg");
    Engine.Settings.TemplateMode = false;
    Engine.Settings.MatchCase = matchCase;
    Engine.Settings.Find[0] = "IMG";
    TBatchRenameDialog* d = RealRunDialog();
    Engine.RunRename();
    // With MatchCase on, "IMG" does not occur in "img_001", so the name is unchanged.
    EXPECT_EQ(Rows(d), std::vector<String>{matchCase ? "img_001.jpg -> img_001.jpg Unchanged"
                                                     : "img_001.jpg -> _001.jpg Renamed"});
  }
}

// "pic.JPG" to "Pic.JPG" beside another "Pic.JPG" of a case-sensitive disk.
TEST_F(TRenameEngineTest, CaseOnlyCollisionWithAnotherFileKeepsBoth) {
  // Written directly, not added, so it is not an input and cannot be moved aside.
  Write(Dir / "Pic.JPG", "the other picture");
  AddFile(nullptr, Dir / "pic.JPG");
  Engine.Settings.TemplateMode = false;
  Engine.Settings.Find[0] = "pic";
  Engine.Settings.Replace[0] = "Pic";
  Engine.Settings.MatchCase = true;
  TBatchRenameDialog* d = RealRunDialog();
  Engine.RunRename();
  // A different file holds the exact target name, so the rename fails and both files keep their
  // contents.
  EXPECT_EQ(Rows(d), std::vector<String>{"pic.JPG -> Pic.JPG Failed: another file has this name"});
  EXPECT_EQ(Listing(Dir.Path()), (std::map<String, String>{{"Pic.JPG", "the other picture"}, {"pic.JPG", "pic.JPG"}}));
}

// The outsider Image1.jpg differs from the input image1.jpg only in case, and this disk is
// case-sensitive.
TEST_F(TRenameEngineTest, CaseInsensitiveNameOfAnotherFileMovesNothing) {
  Write(Dir / "Image1.jpg", "not an input");
  AddFile(nullptr, Dir / "a.jpg");
  AddFile(nullptr, Dir / "image1.jpg");
  Engine.Settings.Template = "Image#";
  TBatchRenameDialog* d = RealRunDialog();
  Engine.RunRename();
  // a.jpg is skipped because the outsider holds Image1.jpg. Its number is still used up, so
  // image1.jpg gets Image2.
  EXPECT_EQ(Rows(d), (std::vector<String>{"a.jpg -> Image1.jpg Exists, skipped", "image1.jpg -> Image2.jpg Renamed"}));
  EXPECT_EQ(
      Listing(Dir.Path()),
      (std::map<String, String>{{"Image1.jpg", "not an input"}, {"Image2.jpg", "image1.jpg"}, {"a.jpg", "a.jpg"}}));
}

// As on a case-insensitive mount: the target "exists" and is the file itself.
TEST_F(TRenameEngineTest, CaseOnlyRenameOfTheSameFileGoesThrough) {
  AddFile(nullptr, Dir / "pic.JPG");
  const String target = Dir / "Pic.JPG";
  // The probe reports the target as present, and SameFile compares case-insensitively. The engine
  // therefore sees the target as the source itself and goes ahead.
  Engine.FileExistsProbe = [&](const String& Path) { return Path == target || FastFileExists(Path); };
  Engine.SameFile = [&](const String& A, const String& B) { return AnsiSameText(A, B); };
  Engine.Settings.TemplateMode = false;
  Engine.Settings.Find[0] = "pic";
  Engine.Settings.Replace[0] = "Pic";
  TBatchRenameDialog* d = RealRunDialog();
  Engine.RunRename();
  EXPECT_EQ(Rows(d), std::vector<String>{"pic.JPG -> Pic.JPG Renamed"});
  // Only the case changed, and the contents stayed with the file.
  EXPECT_EQ(Listing(Dir.Path()), (std::map<String, String>{{"Pic.JPG", "pic.JPG"}}));
}

// The same on a real case-insensitive file system, when the test may mount
// one.
TEST_F(TRenameEngineTest, CaseOnlyRenameOnVfat) {
  // Creating and mounting a vfat image needs root and mkfs.vfat. Without them the test is skipped
  // rather than failed.
  if (getuid() != 0 || !HaveTool("mkfs.vfat")) GTEST_SKIP() << "needs root and mkfs.vfat (dosfstools)";
  const String image = Dir / "fat.img", mountPoint = Dir / "fat";
  ForceDirectories(mountPoint);
  // A 4 MiB image file to hold the vfat file system.
  ASSERT_EQ(RunToolCaptured({"truncate", "-s", "4M", image}).ExitStatus, 0);
  ASSERT_EQ(RunToolCaptured({"mkfs.vfat", image}).ExitStatus, 0);
  // A failed mount skips the test, since the host may lack loop devices or vfat.
  if (RunToolCaptured({"mount", "-o", "loop", image, mountPoint}).ExitStatus != 0)
    GTEST_SKIP() << "cannot mount a vfat image here (no loop device or no vfat support)";
  // Unmounts on every exit after a successful mount, including failed assertions.
  auto unmount = ScopeExit([&] { RunToolCaptured({"umount", mountPoint}); });
  AddFile(nullptr, mountPoint + "/pic.JPG");
  Engine.Settings.TemplateMode = false;
  Engine.Settings.Find[0] = "pic";
  Engine.Settings.Replace[0] = "Pic";
  TBatchRenameDialog* d = RealRunDialog();
  Engine.RunRename();
  EXPECT_EQ(Rows(d), std::vector<String>{"pic.JPG -> Pic.JPG Renamed"});
  EXPECT_EQ(Listing(mountPoint + "/"), (std::map<String, String>{{"Pic.JPG", "pic.JPG"}}));
}

// Each replacement gives a separator, a backslash, an empty name, "..", or ".". Every one must
// fail without moving anything.
TEST_F(TRenameEngineTest, NamesThatLeaveTheFolderAreRefused) {
  ForceDirectories(Dir / "sub");
  struct TCase {
    String Name, Find, Replace;
  } cases[] = {{"a.jpg", "a", "../x"}, {"b.jpg", "b", "sub/b"}, {"c.jpg", "c", "x\\y"},
               {"abc", "abc", ""},     {"dd", "dd", ".."},      {"ee", "ee", "."}};
  for (const TCase& c : cases) Write(Dir / c.Name);
  const auto before = Listing(Dir.Path());
  for (const TCase& c : cases) {
    Tree->Items()->Clear();
    Add(nullptr, Dir / c.Name);
    Engine.Settings.TemplateMode = false;
    Engine.Settings.Find[0] = c.Find;
    Engine.Settings.Replace[0] = c.Replace;
    TBatchRenameDialog* d = RealRunDialog();
    Engine.RunRename();
    ASSERT_EQ(Rows(d).size(), 1u) << c.Replace;
    EXPECT_EQ(d->FailedCount(), 1) << c.Replace;
  }
  // The folder is compared to the snapshot after all cases, so one bad rename anywhere shows up.
  EXPECT_EQ(Listing(Dir.Path()), before);
  // Nothing landed in sub.
  EXPECT_EQ(Listing((Dir / "sub/")).size(), 0u);
}

// A find and replace that leaves nothing of a name but its extension (or
// dots and blanks) is refused in the preview and the run, as "a/b" is, and
// the file keeps its name; so is a template that makes such a name.
TEST_F(TRenameEngineTest, ANameEmptiedToItsExtensionIsRefused) {
  // Template empty means find-and-replace mode. NewName is the whole name the row shows. For
  // example, with CaseIndex 2, "*." on " .jpg" gives " ." plus ".JPG", which is " ..JPG".
  struct TCase {
    const char* Why;
    const char* Name;
    String Template;  // empty: find and replace with Find and Replace
    const char* Find;
    const char* Replace;
    int32_t CaseIndex;
    String NewName;
  } cases[] = {
      {"the whole name found", " three.png", "", " three", "", 0, ".png"},
      {"blanks left", "ab.jpg", "", "ab", "  ", 0, "  .jpg"},
      {"a dot left", "x.x.png", "", "x", "", 0, "..png"},
      {"a name without extension emptied", "three", "", "three", "", 0, ""},
      {"dots made of a name without extension", "tt", "", "t", ".", 0, ".."},
      {"a template of dots and the name", " .jpg", "*.", "", "", 2, " ..JPG"},
      {"a template of the name alone", "..jpg", "*", "", "", 2, "..JPG"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    TempDir dir("renameempty");
    Tree->Items()->Clear();
    AddFile(nullptr, dir / c.Name);
    const auto before = Listing(dir.Path());
    // Resetting the settings keeps one case's Find, Replace or Template from leaking into the
    // next.
    Engine.Settings = TRenameSettings{};
    Engine.Settings.TemplateMode = !c.Template.empty();
    Engine.Settings.Template = c.Template;
    Engine.Settings.CaseIndex = c.CaseIndex;
    Engine.Settings.Find[0] = c.Find;
    Engine.Settings.Replace[0] = c.Replace;
    TBatchRenameDialog* d = PreviewDialog();
    Engine.RunRename();
    EXPECT_EQ(Rows(d), std::vector<String>{String(c.Name) + " -> " + c.NewName +
                                           " Conflict: the new name is not a valid file name"});
    EXPECT_EQ(Engine.ConflictCount(), 1);
    d = RealRunDialog();
    Engine.RunRename();
    EXPECT_EQ(Rows(d), std::vector<String>{String(c.Name) + " -> " + c.NewName +
                                           " Failed: the new name is not a valid file name"});
    EXPECT_EQ(d->FailedCount(), 1);
    EXPECT_EQ(d->RenamedCount(), 0);
    EXPECT_EQ(Listing(dir.Path()), before) << "the file keeps its name";
  }
}

// The template's "/" would put the file in sub. The engine refuses it instead of moving the file.
TEST_F(TRenameEngineTest, TemplateWithASlashIsRefused) {
  ForceDirectories(Dir / "sub");
  AddFile(nullptr, Dir / "a.jpg");
  Engine.Settings.Template = "sub/x#";
  TBatchRenameDialog* d = RealRunDialog();
  Engine.RunRename();
  // The whole name the template made, with what makes it invalid.
  EXPECT_EQ(Rows(d), std::vector<String>{"a.jpg -> sub/x1.jpg Failed: the new name is not a valid file name"});
  // The source stays in place and nothing appears in sub.
  EXPECT_TRUE(FileExists(Dir / "a.jpg"));
  EXPECT_FALSE(FileExists(Dir / "sub/x1.jpg"));
}

// The preview marks each file whose rename the run will refuse, and only those.
TEST_F(TRenameEngineTest, PreviewMarksTheCollisionsTheRunMeets) {
  // Each case lists the inputs, the files outside the list, and the rows the preview must mark.
  // The real run must refuse exactly those rows.
  struct TCase {
    const char* Why;
    std::vector<const char*> Inputs, Outsiders;
    String Template;  // empty: find and replace with the pairs
    std::vector<std::pair<const char*, const char*>> Pairs;
    int32_t Start;
    std::vector<String> Marked;  // the preview rows with a conflict
  } cases[] = {
      {"two files map to one name",
       {"a1.jpg", "b1.jpg", "c.jpg"},
       {},
       "",
       {{"a", ""}, {"b", ""}},
       1,
       {"b1.jpg -> 1.jpg"}},
      {"a file outside the list holds the name", {"x.jpg", "y.jpg"}, {"N2.jpg"}, "N#", {}, 1, {"y.jpg -> N2.jpg"}},
      {"a later input is moved aside", {"x.jpg", "N1.jpg"}, {}, "N#", {}, 1, {}},
      {"a later input holds it, no moving aside", {"a.jpg", "b.jpg"}, {}, "", {{"a", "b"}}, 1, {"a.jpg -> b.jpg"}},
      {"an earlier input leaves the name", {"N1.jpg", "x.jpg"}, {}, "N#", {}, 0, {}},
      {"a name outside the folder", {"x.jpg"}, {}, "sub/x#", {}, 1, {"x.jpg -> sub/x1.jpg"}},
      {"a replacement leaving the folder", {"a.jpg"}, {}, "", {{"a", "../a"}}, 1, {"a.jpg -> ../a.jpg"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    TempDir dir("renamepreview");
    Tree->Items()->Clear();
    for (const char* n : c.Inputs) AddFile(nullptr, dir / n);
    for (const char* n : c.Outsiders) Write(dir / n);
    Engine.Settings = TRenameSettings{};
    Engine.Settings.TemplateMode = !c.Template.empty();
    Engine.Settings.Template = c.Template;
    Engine.Settings.StartFrom = c.Start;
    for (size_t i = 0; i < c.Pairs.size(); ++i) {
      Engine.Settings.Find[i] = c.Pairs[i].first;
      Engine.Settings.Replace[i] = c.Pairs[i].second;
    }
    // Sub-item 1 is the old name, 2 the new name and 3 the status. In a preview any status is a
    // mark, and in a run anything other than Renamed or Unchanged is one.
    auto marked = [](TBatchRenameDialog* D, bool Preview) {
      std::vector<String> r;
      for (int32_t i = 0; i < D->ListView->Items()->Count(); ++i) {
        TStrings* s = D->ListView->Items()->Item(i)->SubItems();
        const String status = s->Strings(3);
        if (Preview ? !status.empty() : status != "Renamed" && status != "Unchanged")
          r.push_back(s->Strings(1) + " -> " + s->Strings(2));
      }
      return r;
    };
    TBatchRenameDialog* d = PreviewDialog();
    Engine.RunRename();
    EXPECT_EQ(marked(d, true), c.Marked);
    // ConflictCount matches the number of marked rows.
    EXPECT_EQ(Engine.ConflictCount(), int32_t(c.Marked.size()));
    // Every conflict is described by one of the two known texts.
    for (const String& row : Rows(d)) {
      if (row.find("Conflict: ") == String::npos) continue;
      EXPECT_TRUE(row.ends_with("Conflict: another file has this name") ||
                  row.ends_with("Conflict: the new name is not a valid file name"))
          << row;
    }
    d = RealRunDialog();
    Engine.RunRename();
    // The run refuses exactly the rows the preview marked. For example, with StartFrom 0, N1.jpg
    // becomes N0 first, so x.jpg can take N1.
    EXPECT_EQ(marked(d, false), c.Marked);
  }
}

// Why a rename that the system refuses failed, in words.
TEST_F(TRenameEngineTest, FailureReasonsOfTheSystem) {
  ForceDirectories(Dir / "locked");
  AddFile(nullptr, Dir / "locked/a.jpg");
  ASSERT_EQ(chmod((Dir / "locked").c_str(), 0555), 0);
  // Restores write access so the folder can be removed even if an assertion fails.
  auto unlock = ScopeExit([&] { chmod((Dir / "locked").c_str(), 0755); });
  struct TCase {
    int Error;
    String Status;
  } cases[] = {{EACCES, "Failed: the folder cannot be written"},
               {EROFS, "Failed: the folder cannot be written"},
               {EEXIST, "Failed: another file has this name"},
               {EIO, "Failed: " + String(std::strerror(EIO))}};
  Engine.Settings.Template = "N#";
  for (const TCase& c : cases) {
    // The hook fails every rename with the case's errno, so each error's wording can be checked
    // without a real failure.
    Engine.Rename = [&c](const String&, const String&) {
      errno = c.Error;
      return false;
    };
    TBatchRenameDialog* d = RealRunDialog();
    Engine.RunRename();
    // EACCES and EROFS read as an unwritable folder, EEXIST as a name collision, and any other
    // errno as the system's own strerror text.
    EXPECT_EQ(Rows(d), std::vector<String>{"a.jpg -> N1.jpg " + c.Status}) << c.Error;
  }
  // The system's refusal in a folder whose mode allows writing is its own.
  ASSERT_EQ(chmod((Dir / "locked").c_str(), 0755), 0);
  // With the folder writable again, EACCES is not blamed on the folder and falls back to strerror.
  EXPECT_EQ(RenameFailureReason(Engine.Texts, Dir / "locked/N1.jpg", EACCES), std::strerror(EACCES));
  // The hook never renamed anything, so the file is still there.
  EXPECT_TRUE(FileExists(Dir / "locked/a.jpg"));
}

TEST_F(TRenameEngineTest, VanishedFileHasNoRow) {
  AddFile(nullptr, Dir / "a.jpg");
  Add(nullptr, Dir / "gone.jpg");
  AddFile(nullptr, Dir / "c.jpg");
  Engine.Settings.Template = "N#";
  TBatchRenameDialog* d = RealRunDialog();
  Engine.RunRename();
  EXPECT_EQ(Rows(d), (std::vector<String>{"a.jpg -> N1.jpg Renamed", "c.jpg -> N3.jpg Renamed"}));
}

TEST_F(TRenameEngineTest, DateTemplateTakesExifForJpegsAndTheFileDateOtherwise) {
  REQUIRE_CAMERA_FIXTURE();
  // A zone away from UTC makes a wrong conversion of the file date show in the prefix.
  TimeZoneGuard tz("America/New_York");
  ASSERT_TRUE(MakeCameraJpegs(Dir.Path()));
  ASSERT_TRUE(MakePng(Dir / "plain.png"));
  std::map<String, String> expected;
  for (const String& name : Dir.Names()) {
    // A file date unlike every picture date, so a wrong source shows.
    ASSERT_TRUE(SetFileDate(Dir / name, EncodeDate(2015, 3, 4) + EncodeTime(5, 6, 7, 0)));
    // The PNG takes its prefix from the file date and the camera JPEGs from their EXIF date.
    expected[name] = name == "plain.png" ? FileDatePrefix(Dir / name) : ExifDatePrefix(Dir / name);
    // 15 is the length of "YYYYMMDD_HHNNSS", for example "20150304_050607".
    ASSERT_EQ(expected[name].size(), 15u) << name;
    Add(nullptr, Dir / name);
  }
  // The file date set above reads back unchanged in the local zone.
  EXPECT_EQ(expected["plain.png"], "20150304_050607");
  EXPECT_EQ(expected[kCameraSamples[0]], "20040111_224515");
  const auto digests = Digests(Dir.Path());
  Engine.Settings.Template = "$Y$M$D_$H$N$S_#";
  TBatchRenameDialog* d = RealRunDialog();
  Engine.RunRename();
  ASSERT_EQ(d->RenamedCount(), int32_t(expected.size()));
  int32_t n = 0;
  for (const String& row : Rows(d)) {
    const String old = row.substr(0, row.find(" -> "));
    // Each row must be the date prefix, "_", the number in row order, and the original extension.
    EXPECT_EQ(row, old + " -> " + expected[old] + "_" + std::to_string(++n) + NameExtension(old) + " Renamed");
  }
  // Equal digests mean the run renamed files without changing any contents.
  EXPECT_EQ(Digests(Dir.Path()), digests);
}

}  // namespace
