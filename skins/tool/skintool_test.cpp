// skintool run as a program: pack, dump and unpack of a fixture skin, the
// unpacked BMP files checked by ImageMagick's identify, and picture names
// that would write or read outside the folder refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/files.h"
#include "platform/rtl/tools_testing.h"
#include "skin/engine/data/storedskin_testing.h"

namespace {

// Runs the skintool program at SKINTOOL with Args after it, for checks that need only the exit
// status or the standard output.
TToolRun SkinTool(const std::vector<std::string>& Args) {
  std::vector<std::string> argv = {SKINTOOL};
  argv.insert(argv.end(), Args.begin(), Args.end());
  return RunToolCaptured(argv);
}

String Text(const TToolRun& Run) { return String(Run.Output.begin(), Run.Output.end()); }

// The run with its error messages in Output.
TToolRun SkinToolMessages(const std::vector<std::string>& Args) {
  // The shell's $0 is SKINTOOL and "$@" is Args; 2>&1 sends the tool's standard error into Output,
  // where Fail writes its messages, and exec makes the run's exit status the tool's own.
  std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1", SKINTOOL};
  argv.insert(argv.end(), Args.begin(), Args.end());
  return RunToolCaptured(argv);
}

// Only the bare names of the direct entries, folders included, in no set order; the tests use it
// to count what a run left behind.
std::vector<std::string> FilesIn(const std::string& Dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Dir)) names.push_back(e.path().filename().string());
  return names;
}

class SkinToolTest : public ::testing::Test {
 protected:
  // Each fixture test starts from fixture.skn packed by the tool from the fixture folder's ini; a
  // failed pack stops the test.
  void SetUp() override { ASSERT_EQ(SkinTool({"pack", Folder.IniPath(), Skn}).ExitStatus, 0); }

  TSkinFolder Folder;
  // Skn is built from Folder, so Folder must stay declared first: members are initialised in
  // declaration order.
  std::string Skn = Folder.Dir.File("fixture.skn");
};

TEST_F(SkinToolTest, PackWritesTheBuildersContainer) {
  TbsCompressedStoredSkin built(nullptr), read(nullptr);
  built.LoadFromSkinIni(Folder.IniPath());
  read.LoadFromCompressedFile(Skn);
  // The containers are compared after inflating, so pack must store the same content that the
  // library's builder makes from the same ini.
  EXPECT_EQ(Inflate(&read), Inflate(&built));
  // Not a skin ini: refused, nothing written.
  const std::string other = Folder.Dir.File("other.skn");
  // "[A]\r\n" is exactly 5 bytes; with no skin in it the loaded skin stays empty, and Pack fails
  // before it saves anything.
  SaveBytesToFile(Folder.Dir.File("plain.ini"), "[A]\r\n", 5);
  EXPECT_EQ(SkinTool({"pack", Folder.Dir.File("plain.ini"), other}).ExitStatus, 1);
  EXPECT_FALSE(FileExists(other));
}

TEST_F(SkinToolTest, DumpShowsPicturesSectionsAndDescriptions) {
  const TToolRun run = SkinTool({"dump", Skn});
  ASSERT_EQ(run.ExitStatus, 0);
  const String out = Text(run);
  for (const char* part :
       {"version 3\n", "picture: 40 x 30, 8 bits\n", "mask: none\n", "activepicture 0: 16 x 8, 24 bits\n",
        "activepicture 1: 9 x 5, 1 bits\n", "sections: VERSION PICTURES FORMINFO SKINOBJECTS title",
        "title: TbsDataSkinCaption\n[title]\r\n", "fontcolor=255", "button: TbsDataSkinButtonControl\n",
        "button: TbsDataSkinPanelControl\n", "clientrect=5,20,35,28"})
    EXPECT_NE(out.find(part), String::npos) << part << "\n" << out;
  // A missing file leaves the container empty, so dump returns 1. With no file argument, the count
  // check in main returns Usage's 2.
  EXPECT_EQ(SkinTool({"dump", Folder.Dir.File("missing.skn")}).ExitStatus, 1);
  EXPECT_EQ(SkinTool({"dump"}).ExitStatus, 2);
}

TEST_F(SkinToolTest, UnpackedFilesAreAcceptedByIdentifyXcheck) {
  REQUIRE_TOOL("identify", "imagemagick");
  TTestTempDir out;
  ASSERT_EQ(SkinTool({"unpack", Skn, out.Path()}).ExitStatus, 0);
  TMemoryStream ini;
  ini.LoadFromFile(out.File("skin.ini"));
  EXPECT_EQ(String(static_cast<const char*>(ini.Memory()), size_t(ini.Size())), FixtureSkinIni());
  struct Expected {
    const char* File;
    const char* Geometry;
    const char* Depth;
  };
  for (const Expected& e :
       {Expected{"main.bmp", "40x30", "8"}, Expected{"a0.bmp", "16x8", "8"}, Expected{"a1.bmp", "9x5", "1"}}) {
    SCOPED_TRACE(e.File);
    const TToolRun run = RunToolCaptured({"identify", "-format", "%wx%h %z %r", out.File(e.File)});
    ASSERT_EQ(run.ExitStatus, 0);
    const String info = Text(run);
    // The text before the first space is WxH. The depth is matched between spaces, so that, for
    // example, "1" does not match inside "16x8".
    EXPECT_EQ(info.substr(0, info.find(' ')), e.Geometry) << info;
    EXPECT_NE(info.find(String(" ") + e.Depth + " "), String::npos) << info;
  }
}

// A container whose ini names its pictures as given; unpack refuses it
// before it writes anything, naming the picture.
TEST(SkinToolNames, UnpackRefusesNamesThatLeaveTheFolderOrTakeAWrittenFile) {
  struct Case {
    const char* Pictures;  // the [PICTURES] names of main and the two active pictures
    const char* Picture;   // the picture the message names
  };
  const Case cases[] = {
      {"picture=../escape.bmp\r\nactivepicturescount=2\r\n0=a0.bmp\r\n1=a1.bmp\r\n", "picture "},
      {"picture=/tmp/absolute.bmp\r\nactivepicturescount=2\r\n0=a0.bmp\r\n1=a1.bmp\r\n", "picture "},
      {"picture=main.bmp\r\nactivepicturescount=2\r\n0=sub/a0.bmp\r\n1=a1.bmp\r\n", "activepicture 0"},
      {"picture=main.bmp\r\nactivepicturescount=2\r\n0=..\r\n1=a1.bmp\r\n", "activepicture 0"},
      {"picture=main.bmp\r\nactivepicturescount=2\r\n0=skin.ini\r\n1=a1.bmp\r\n", "activepicture 0"},
      {"picture=main.bmp\r\nactivepicturescount=2\r\n0=a0.bmp\r\n1=a0.bmp\r\n", "activepicture 1"},
      {"picture=main.bmp\r\nactivepicturescount=2\r\n0=a0.bmp\r\n1=main.bmp\r\n", "activepicture 1"},
  };
  TSkinFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pictures);
    String ini = FixtureSkinIni();
    // Everything from the main picture key up to [FORMINFO] is replaced, so each case's Pictures
    // text is the whole of the remaining [PICTURES] section.
    const size_t from = ini.find("picture=main.bmp"), to = ini.find("[FORMINFO]");
    ini.replace(from, to - from, c.Pictures);
    TbsCompressedStoredSkin skin(nullptr);
    // The container is built directly rather than by pack, because pack refuses names like these,
    // as the next test shows.
    SetPacked(&skin, Deflate(FixtureLayout(3, folder, ini)));
    TTestTempDir work;
    const std::string skn = work.File("hostile.skn"), out = work.File("out");
    skin.SaveToCompressedFile(skn);
    ForceDirectories(out);
    const TToolRun run = SkinToolMessages({"unpack", skn, out});
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_NE(Text(run).find(c.Picture), String::npos) << Text(run);
    // UnpackedPictures throws before skin.ini or any BMP is saved, so the out folder stays empty.
    EXPECT_TRUE(FilesIn(out).empty());
    // Nothing was written next to the container either, which would happen with a name such as
    // ../escape.bmp.
    EXPECT_EQ(FilesIn(work.Path()).size(), 2u);  // hostile.skn and out
  }
  // The absolute name must not have reached /tmp in any case.
  EXPECT_FALSE(FileExists("/tmp/absolute.bmp"));
}

// pack reads the pictures of the ini's folder only.
TEST(SkinToolNames, PackRefusesPicturesOutsideTheIniFolder) {
  TSkinFolder outside;
  for (const char* name : {"../main.bmp", "/etc/passwd", "sub/a1.bmp"}) {
    SCOPED_TRACE(name);
    // The +2 skips "1=", and the 6 characters of "a1.bmp" are replaced, so only active picture 1
    // points elsewhere.
    TSkinFolder folder(FixtureSkinIni().replace(FixtureSkinIni().find("1=a1.bmp") + 2, 6, name));
    ForceDirectories(folder.Dir.File("sub"));
    // The subfolder's file really exists, so pack's refusal comes from the name itself and not
    // from a missing file.
    outside.Active[1]->SaveToFile(folder.Dir.File("sub/a1.bmp"));
    const std::string skn = folder.Dir.File("out.skn");
    const TToolRun run = SkinToolMessages({"pack", folder.IniPath(), skn});
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_NE(Text(run).find("activepicture 1"), String::npos) << Text(run);
    EXPECT_FALSE(FileExists(skn));
  }
}

}  // namespace
