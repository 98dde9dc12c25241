#include "platform/rtl/safewriter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/rtl/scopeguard.h"
#include "platform/rtl/tempdir_testing.h"

namespace {

String ReadAll(const String& path) {
  std::ifstream f(path, std::ios::binary);
  return String(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const String& path, const String& data) {
  std::ofstream f(path, std::ios::binary);
  f << data;
}

mode_t ModeOf(const String& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : FOld(::umask(mask)) {}
  ~ScopedUmask() { ::umask(FOld); }

 private:
  mode_t FOld;
};

}  // namespace

TEST(RtlFilesSafeWriter, TempFileBesideTheTargetUntilCommit) {
  TempDir dir;
  String target = dir / "photo.jpg";
  ScopedUmask mask(027);
  TSafeFileWriter w(target);
  EXPECT_EQ(w.TargetPath(), target);
  EXPECT_EQ(w.TempPath().rfind(dir.Path(), 0), 0u);  // same folder: the rename stays on one file system
  EXPECT_EQ(ModeOf(w.TempPath()), 0600u);
  EXPECT_GE(w.Handle(), 0);
  w.Stream().WriteBuffer("JFIF", 4);
  EXPECT_FALSE(std::filesystem::exists(target));  // nothing visible before the commit

  w.Commit(false);
  EXPECT_EQ(ReadAll(target), "JFIF");
  EXPECT_EQ(ModeOf(target), 0640u);  // what a plain create gives under this umask
  EXPECT_EQ(dir.Names(), std::vector<String>{"photo.jpg"});
  EXPECT_THROW(w.Commit(true), EInvalidOperation);
  EXPECT_THROW(w.Stream(), EInvalidOperation);
}

TEST(RtlFilesSafeWriter, ReplacingKeepsTheOldPermissions) {
  TempDir dir;
  String target = dir / "out.txt";
  WriteAll(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
  SaveBytesToFile(target, "new content", 11);
  EXPECT_EQ(ReadAll(target), "new content");
  EXPECT_EQ(ModeOf(target), 0604u);
  EXPECT_EQ(dir.Names(), std::vector<String>{"out.txt"});
}

TEST(RtlFilesSafeWriter, ExistingTargetSurvivesEveryFailure) {
  TempDir dir;
  String target = dir / "keep.txt";
  WriteAll(target, "precious");

  // Not allowed to replace: the commit fails, the old file stays.
  {
    TSafeFileWriter w(target);
    w.Stream().WriteBuffer("intruder", 8);
    try {
      w.Commit(false);
      ADD_FAILURE() << "no exception";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, EEXIST);
      EXPECT_NE(e.Message().find(target), String::npos) << e.Message();
    }
  }
  EXPECT_THROW(SaveBytesToFile(target, "x", 1, false), EInOutError);
  EXPECT_EQ(ReadAll(target), "precious");
  EXPECT_EQ(dir.Names(), std::vector<String>{"keep.txt"});

  // A writer abandoned half-way (an exception while producing the content)
  // leaves no trace.
  try {
    TSafeFileWriter w(target);
    w.Stream().WriteBuffer("half", 4);
    throw EAbort("stop");
  } catch (const EAbort&) {
  }
  EXPECT_EQ(ReadAll(target), "precious");
  EXPECT_EQ(dir.Names(), std::vector<String>{"keep.txt"});

  // A read-only file (no write bit for its owner) is refused with "access
  // denied", also for root.
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  try {
    SaveBytesToFile(target, "x", 1, true);
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, EACCES);
  }
  EXPECT_EQ(ReadAll(target), "precious");
  EXPECT_EQ(dir.Names(), std::vector<String>{"keep.txt"});

  // A folder in the target's place is not replaced either.
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0777), 0);
  EXPECT_THROW(SaveBytesToFile(dir / "folder", "x", 1, true), EInOutError);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
  EXPECT_EQ(dir.Names(), (std::vector<String>{"folder", "keep.txt"}));
}

TEST(RtlFilesSafeWriter, CreateFailures) {
  TempDir dir;
  try {
    TSafeFileWriter w(dir / "missing/out.txt");
    ADD_FAILURE() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot create file " + dir / "missing/out.txt", 0), 0u) << e.Message();
  }
  EXPECT_THROW(TSafeFileWriter(dir.Path()), EFCreateError);  // no file name
  EXPECT_THROW(TSafeFileWriter(""), EFCreateError);
}

TEST(RtlFilesSafeWriter, LongNames) {
  TempDir dir;
  // A name near the file system's limit still gets a temporary name that
  // fits, cut between whole UTF-8 characters.
  String name(181, 'x');
  for (int i = 0; i < 33; ++i) name += "\u00e9";
  name += ".bin";
  ASSERT_EQ(name.size(), 251u);
  SaveBytesToFile(dir / name, "ok", 2);
  EXPECT_EQ(ReadAll(dir / name), "ok");
  EXPECT_EQ(dir.Names(), std::vector<String>{name});
}

// A writer may encode a whole picture in memory before its first byte, so
// its temporary file keeps its creation time for long: the sweep of a run
// that started meanwhile must leave it, while a dead writer's file goes.
TEST(RtlFilesSafeWriter, SweepLeavesALiveWriterAndTakesADeadOne) {
  TempDir dir;
  const auto dated = [](const String& Path, time_t When) {
    const struct timespec times[2] = {{When, 0}, {When, 0}};
    return ::utimensat(AT_FDCWD, Path.c_str(), times, 0) == 0;
  };
  const time_t before = time(nullptr) - 600;
  TSafeFileWriter live(dir / "live.jpg");
  ASSERT_TRUE(dated(live.TempPath(), before));
  const String dead = dir / ".dead.jpg.0123456789ab.tmp";
  WriteAll(dead, "half a picture");
  ASSERT_TRUE(dated(dead, before));
  const int64_t runStart = int64_t(time(nullptr)) * 1000000000;
  const auto any = [](const String&) { return true; };

  EXPECT_EQ(RemoveStaleTempFiles(dir.Path(), runStart, any), 1);
  EXPECT_TRUE(std::filesystem::exists(live.TempPath()));
  EXPECT_FALSE(std::filesystem::exists(dead));
  live.Stream().WriteBuffer("JFIF", 4);
  live.Commit(false);
  EXPECT_EQ(ReadAll(dir / "live.jpg"), "JFIF");
  EXPECT_EQ(dir.Names(), std::vector<String>{"live.jpg"});
}

// A sweep that runs between a writer's creation of its file and its lock
// (another process's run starting just then) never takes the writer's file:
// where the file system keeps unnamed files there is no name yet to take;
// elsewhere the name taken is seen under the lock and the writer makes
// another. Either way the commit lands and nothing is left behind.
TEST(RtlFilesSafeWriter, SweepBetweenCreationAndLockTakesNothingOfTheWriter) {
  const auto keepsUnnamed = [](const String& Folder) {
    const int fd = ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  };
  const auto any = [](const String&) { return true; };
  for (const bool namedOnly : {false, true}) {
    SCOPED_TRACE(namedOnly ? "named only" : "unnamed first");
    TempDir dir;
    const bool unnamed = !namedOnly && keepsUnnamed(dir.Path());
    const int64_t later = (int64_t(time(nullptr)) + 3600) * 1000000000;
    int32_t swept = -1;
    std::vector<String> seen;
    CreateLockedFileSeams.NamedOnly = namedOnly;
    CreateLockedFileSeams.BeforeLock = [&](const String&) {
      if (swept >= 0) return;  // once: the run's sweep of this folder
      seen = dir.Names();
      swept = RemoveStaleTempFiles(dir.Path(), later, any);
    };
    auto reset = ScopeExit([] { CreateLockedFileSeams = TCreateLockedFileSeams(); });
    TSafeFileWriter w(dir / "photo.jpg");
    CreateLockedFileSeams = TCreateLockedFileSeams();
    EXPECT_EQ(seen.size(), unnamed ? 0u : 1u);
    EXPECT_EQ(swept, unnamed ? 0 : 1);
    EXPECT_TRUE(std::filesystem::exists(w.TempPath()));
    EXPECT_EQ(RemoveStaleTempFiles(dir.Path(), later, any), 0) << "locked from here on";
    w.Stream().WriteBuffer("JFIF", 4);
    w.Commit(false);
    EXPECT_EQ(ReadAll(dir / "photo.jpg"), "JFIF");
    EXPECT_EQ(dir.Names(), std::vector<String>{"photo.jpg"});
  }
}

// A target checked before the write holds at the commit, whatever happens
// in between: a name found free is taken only while it still is (a file that
// appeared meanwhile stays, the commit fails with EEXIST), a file found there
// is replaced, and either way in the folder found at the check, even after
// its path was made a link to another folder (whose file of the same name
// stays as it was). Wanted saying no abandons the file. No temporary file is
// left anywhere, on either route of its creation.
TEST(RtlFilesSafeWriter, ATargetCheckedBeforeTheWriteHoldsAtTheCommit) {
  enum TSwap { None, BeforeWrite, BeforeRename };
  struct TCase {
    const char* Name;
    bool Existed;  // "old" under the name at the check
    bool Appears;  // "appeared" under the name before the rename
    TSwap Swap;    // the folder moved away and its path made a link to "other"
    bool Wanted;
    int32_t Error;  // the commit's EInOutError code; -1: EAbort
    const char* Left;
  };
  const TCase cases[] = {
      {"free", false, false, None, true, 0, "new"},
      {"appeared", false, true, None, true, EEXIST, "appeared"},
      {"found", true, false, None, true, 0, "new"},
      {"free, swapped before the write", false, false, BeforeWrite, true, 0, "new"},
      {"free, swapped before the rename", false, false, BeforeRename, true, 0, "new"},
      {"found, swapped", true, false, BeforeRename, true, 0, "new"},
      {"appeared, swapped", false, true, BeforeRename, true, EEXIST, "appeared"},
      {"not wanted", true, false, None, false, -1, "old"},
  };
  for (const bool namedOnly : {false, true})
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.Name << (namedOnly ? ", named only" : ""));
      TempDir dir;
      ASSERT_EQ(::mkdir((dir / "out").c_str(), 0777), 0);
      ASSERT_EQ(::mkdir((dir / "other").c_str(), 0777), 0);
      WriteAll(dir / "other/x.jpg", "other's");
      if (c.Existed) WriteAll(dir / "out/x.jpg", "old");
      const auto swap = [&] {
        ASSERT_EQ(::rename((dir / "out").c_str(), (dir / "moved").c_str()), 0);
        ASSERT_EQ(::symlink((dir / "other").c_str(), (dir / "out").c_str()), 0);
      };
      TSaveTarget target(dir / "out/x.jpg");
      EXPECT_EQ(target.Existed(), c.Existed);
      target.Wanted = [&] { return c.Wanted; };
      if (c.Swap == BeforeWrite) swap();
      CreateLockedFileSeams.NamedOnly = namedOnly;
      SafeFileWriterSeams.BeforeRename = [&](const String&) {
        if (c.Appears) WriteAll(dir / "out/x.jpg", "appeared");
        if (c.Swap == BeforeRename) swap();
      };
      auto reset = ScopeExit([] {
        CreateLockedFileSeams = TCreateLockedFileSeams();
        SafeFileWriterSeams = TSafeFileWriterSeams();
      });
      int32_t error = 0;
      try {
        TSafeFileWriter w(dir / "out/x.jpg", &target);
        w.Stream().WriteBuffer("new", 3);
        w.Commit(true);
      } catch (const EInOutError& e) {
        error = e.ErrorCode;
      } catch (const EAbort&) {
        error = -1;
      }
      EXPECT_EQ(error, c.Error);
      const String held = dir / (c.Swap != None ? "moved/" : "out/");
      EXPECT_EQ(ReadAll(held + "x.jpg"), c.Left);
      EXPECT_EQ(ReadAll(dir / "other/x.jpg"), "other's");
      for (const char* folder : {"moved", "out", "other"}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir / folder, ec))
          EXPECT_EQ(e.path().filename().string(), "x.jpg") << folder;
      }
    }
}

namespace {

// A target says where the file it held went: its folder wherever that was
// moved, also when the folder's old path was made a link to another folder;
// a page written beside it after the move goes there too and nowhere else.
// A folder removed since has no place, and nothing stands in it.
TEST(RtlFilesSafeWriter, ATargetSaysWhereItsFolderWent) {
  enum TMove { Stays, Away, SwappedForLink, LinkedToItself, Removed };
  struct TCase {
    const char* Name;
    TMove Move;
    bool Moved;
    const char* Folder;  // where the file stands afterwards; "" none
  };
  const TCase cases[] = {
      {"stays", Stays, false, "out"},
      {"moved away", Away, true, "moved"},
      {"swapped for a link", SwappedForLink, true, "moved"},
      {"moved, a link to it left", LinkedToItself, false, "moved"},
      {"removed", Removed, true, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((dir / "other").c_str(), 0777), 0);
    TSaveTarget target(dir / "out/x.jpg");
    SafeFileWriterSeams.BeforeRename = [&](const String&) {
      if (c.Move == Stays || c.Move == Removed) return;
      ASSERT_EQ(::rename((dir / "out").c_str(), (dir / "moved").c_str()), 0);
      const char* link = c.Move == SwappedForLink ? "other" : c.Move == LinkedToItself ? "moved" : nullptr;
      if (link != nullptr) {
        ASSERT_EQ(::symlink((dir / link).c_str(), (dir / "out").c_str()), 0);
      }
    };
    auto reset = ScopeExit([] { SafeFileWriterSeams = TSafeFileWriterSeams(); });
    {
      TSafeFileWriter w(dir / "out/x.jpg", &target);
      w.Stream().WriteBuffer("new", 3);
      w.Commit(true);
    }
    SafeFileWriterSeams = TSafeFileWriterSeams();
    if (c.Move == Removed) std::filesystem::remove_all(dir / "out");
    EXPECT_EQ(target.Moved(), c.Moved);
    EXPECT_EQ(target.Holds(), *c.Folder != 0);
    if (*c.Folder == 0) {
      EXPECT_EQ(target.Place(), "");
      continue;
    }
    const String folder = std::filesystem::canonical(dir / c.Folder).string();
    EXPECT_EQ(target.Place(), folder + "/x.jpg");
    EXPECT_EQ(ReadAll(target.Place()), "new");
    TSaveTarget page(dir / "out/x_(2).jpg", target);
    EXPECT_FALSE(page.Existed());
    TSafeFileWriter w(dir / "out/x_(2).jpg", &page);
    w.Stream().WriteBuffer("page", 4);
    w.Commit(false);
    EXPECT_EQ(page.Place(), folder + "/x_(2).jpg");
    EXPECT_EQ(ReadAll(folder + "/x_(2).jpg"), "page");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "other")) << "a file went through the link";
  }
}

// The names in a folder; none when it is missing.
std::vector<String> NamesIn(const String& Folder) {
  std::vector<String> names;
  std::error_code missing;
  for (const auto& e : std::filesystem::directory_iterator(Folder, missing)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A folder held for a while reaches the folders below it by name, each taken
// as it stands when first reached: a link there (to any folder, to its own
// parent too) is followed; a file, "." or ".." is refused and nothing is
// made or written beyond it, and a target below such a step creates
// nothing. The folder held is written into where it was moved, also when
// its path was made a link to another folder.
TEST(RtlFilesSafeWriter, ASaveFolderTakesItsFoldersAsTheyStandWhenFirstReached) {
  TempDir dir;
  for (const char* f : {"out", "other", "out/A"}) ASSERT_EQ(::mkdir((dir / f).c_str(), 0777), 0);
  ASSERT_EQ(::symlink((dir / "other").c_str(), (dir / "out/L").c_str()), 0);
  ASSERT_EQ(::symlink("..", (dir / "out/A/up").c_str()), 0);
  WriteAll(dir / "out/F", "a file");
  TSaveFolder root(dir / "out");
  ASSERT_TRUE(root.Held());
  struct TCase {
    const char* Sub;
    int Error;  // 0: reached
    bool Linked;
  };
  const TCase cases[] = {
      {"", 0, false},        {"A", 0, false},           {"A/B/C/", 0, false},   {"L", 0, true},
      {"L/x", 0, true},      {"A/up", 0, true},         {"F", ENOTDIR, false},  {"F/x", ENOTDIR, false},
      {"..", EINVAL, false}, {"A/../A", EINVAL, false}, {"./A", EINVAL, false}, {"A//B", 0, false}};
  for (const bool make : {false, true})
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "\"" << c.Sub << "\"" << (make ? ", made" : ""));
      const bool made = std::filesystem::is_directory(dir / "out/" + c.Sub);
      const int fd = root.Open(c.Sub);
      int err = errno;
      EXPECT_EQ(fd >= 0, c.Error == 0 && made);
      if (fd >= 0) ::close(fd);
      if (make) {
        const bool reached = root.Make(c.Sub);
        err = errno;
        EXPECT_EQ(reached, c.Error == 0);
        EXPECT_EQ(std::filesystem::is_directory(dir / "out/" + c.Sub), c.Error == 0 || made);
        EXPECT_EQ(root.Linked(c.Sub), c.Linked);
      }
      if (c.Error != 0) {
        EXPECT_EQ(err, c.Error);
      }
      TSaveTarget target(dir / "out/" + c.Sub + "/x.txt", root, String(c.Sub) + "/x.txt");
      EXPECT_EQ(target.Error(), c.Error != 0 ? c.Error : made || make ? 0 : ENOENT);
      if (target.Error() != 0) {
        EXPECT_FALSE(target.Holds());
        EXPECT_THROW(TSafeFileWriter(dir / "out/" + c.Sub + "/x.txt", &target), EInOutError);
      }
    }
  EXPECT_EQ(NamesIn(dir / "other"), std::vector<String>{"x"}) << "L/x was made where L leads";
  EXPECT_FALSE(std::filesystem::exists(dir / "out/F/x"));
  // The folder held keeps taking the files after it was moved and its path
  // made a link.
  ASSERT_EQ(::rename((dir / "out").c_str(), (dir / "moved").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "other").c_str(), (dir / "out").c_str()), 0);
  ASSERT_TRUE(root.Make("N"));
  TSaveTarget target(dir / "out/N/x.txt", root, "N/x.txt");
  EXPECT_TRUE(target.Moved());
  TSafeFileWriter w(dir / "out/N/x.txt", &target);
  w.Stream().WriteBuffer("new", 3);
  w.Commit(false);
  EXPECT_EQ(ReadAll(dir / "moved/N/x.txt"), "new");
  EXPECT_EQ(target.Place(), std::filesystem::canonical(dir / "moved/N").string() + "/x.txt");
  EXPECT_EQ(NamesIn(dir / "other"), std::vector<String>{"x"}) << "a file went through the link";
}

// A folder below, once taken, is held while the walk stays in it: moved
// away, or its name given to another folder, it still takes the files, and
// so does the folder below it; its name given to a link or a file, it is
// refused and nothing is written anywhere. One taken through a link takes
// them while that link stands, also when the folder it leads to was moved.
TEST(RtlFilesSafeWriter, AFolderBelowIsHeldFromWhenItWasTaken) {
  // What happens to out/S after it was taken: its name (the folder, or the
  // link it was taken through) moved to "moved", the folder taken moved
  // there, or its name moved and something else put under it.
  enum TChange { None, NameMoved, FolderMoved, AnotherFolder, ALink, AFile };
  struct TCase {
    const char* Name;
    bool ThroughLink;  // out/S a link to "real" when taken
    TChange Change;
    const char* Went;  // where S/T's file is written; nullptr: refused
  };
  const TCase cases[] = {
      {"kept", false, None, "out/S"},
      {"moved away", false, NameMoved, "moved"},
      {"another folder under its name", false, AnotherFolder, "moved"},
      {"a link under its name", false, ALink, nullptr},
      {"a file under its name", false, AFile, nullptr},
      {"through a link, kept", true, None, "real"},
      {"through a link, the folder moved", true, FolderMoved, "moved"},
      {"through a link, the link moved away", true, NameMoved, "real"},
      {"through a link, a folder under its name", true, AnotherFolder, "real"},
      {"through a link, another link under its name", true, ALink, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    for (const char* f : {"out", "other", "real"}) ASSERT_EQ(::mkdir((dir / f).c_str(), 0777), 0);
    if (c.ThroughLink) {
      ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "out/S").c_str()), 0);
    } else {
      ASSERT_EQ(::mkdir((dir / "out/S").c_str(), 0777), 0);
    }
    TSaveFolder root(dir / "out");
    ASSERT_TRUE(root.Make("S/T"));
    if (c.Change == FolderMoved) {
      ASSERT_EQ(::rename((dir / "real").c_str(), (dir / "moved").c_str()), 0);
    } else if (c.Change != None) {
      ASSERT_EQ(::rename((dir / "out/S").c_str(), (dir / "moved").c_str()), 0);
    }
    if (c.Change == AnotherFolder) {
      ASSERT_EQ(::mkdir((dir / "out/S").c_str(), 0777), 0);
    } else if (c.Change == ALink) {
      ASSERT_EQ(::symlink((dir / "other").c_str(), (dir / "out/S").c_str()), 0);
    } else if (c.Change == AFile) {
      WriteAll(dir / "out/S", "a file");
    }
    TSaveTarget target(dir / "out/S/T/x.txt", root, "S/T/x.txt");
    EXPECT_EQ(target.Error(), c.Went != nullptr ? 0 : ENOTDIR);
    if (c.Went != nullptr) {
      TSafeFileWriter w(dir / "out/S/T/x.txt", &target);
      w.Stream().WriteBuffer("new", 3);
      w.Commit(false);
      EXPECT_EQ(ReadAll(dir / c.Went + "/T/x.txt"), "new");
      EXPECT_EQ(target.Place(), std::filesystem::canonical(dir / c.Went + "/T").string() + "/x.txt");
    } else {
      EXPECT_EQ(NamesIn(dir / "moved/T"), std::vector<String>{});
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir / "other")) << "a file went through the link";
  }
}

// A folder below swapped for a link between the look at it and its opening
// is taken as the link it then is: the file goes where the link leads, and
// the step counts as linked, as one that was a link all along does.
TEST(RtlFilesSafeWriter, AFolderSwappedForALinkWhileTakenCountsAsLinked) {
  TempDir dir;
  for (const char* f : {"out", "out/S", "other"}) ASSERT_EQ(::mkdir((dir / f).c_str(), 0777), 0);
  TSaveFolder root(dir / "out");
  int swaps = 0;
  SaveFolderSeams.BeforeOpen = [&](const String& Name) {
    if (Name != "S" || swaps++ > 0) return;
    ASSERT_EQ(::rename((dir / "out/S").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "other").c_str(), (dir / "out/S").c_str()), 0);
  };
  auto restore = ScopeExit([] { SaveFolderSeams.BeforeOpen = nullptr; });
  ASSERT_TRUE(root.Make("S/T"));
  EXPECT_EQ(swaps, 1);
  EXPECT_TRUE(root.Linked("S"));
  EXPECT_TRUE(root.Linked("S/T"));
  // Reached again, the link taken is still the step held.
  TSaveTarget target(dir / "out/S/T/x.txt", root, "S/T/x.txt");
  ASSERT_EQ(target.Error(), 0);
  TSafeFileWriter w(dir / "out/S/T/x.txt", &target);
  w.Stream().WriteBuffer("new", 3);
  w.Commit(false);
  EXPECT_EQ(ReadAll(dir / "other/T/x.txt"), "new");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "moved"));
}

// A folder the walk left is let go: a walk through many folders holds a
// descriptor for each folder of its path, not for every folder it wrote
// into, and reaches a folder it left again as it stands then.
TEST(RtlFilesSafeWriter, ASaveFolderLetsGoOfTheFoldersItLeft) {
  TempDir dir;
  for (const char* f : {"out", "other"}) ASSERT_EQ(::mkdir((dir / f).c_str(), 0777), 0);
  TSaveFolder root(dir / "out");
  int32_t walked = 0;
  int err = 0;
  {
    // A few descriptors to spare; what failed is told once there are more.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit few = old;
    few.rlim_cur = NamesIn("/proc/self/fd").size() + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    auto restore = ScopeExit([&] { ::setrlimit(RLIMIT_NOFILE, &old); });
    for (; walked < 64; ++walked) {
      const String sub = "D" + std::to_string(walked) + "/E/";
      if (!root.Make(sub)) {
        err = errno;
        break;
      }
      TSaveTarget target(dir / "out/" + sub + "x.txt", root, sub + "x.txt");
      TSafeFileWriter w(dir / "out/" + sub + "x.txt", &target);
      w.Stream().WriteBuffer("new", 3);
      w.Commit(false);
    }
  }
  EXPECT_EQ(walked, 64) << std::strerror(err);
  EXPECT_EQ(ReadAll(dir / "out/D63/E/x.txt"), "new");
  ASSERT_EQ(::rename((dir / "out/D0").c_str(), (dir / "D0").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "other").c_str(), (dir / "out/D0").c_str()), 0);
  ASSERT_TRUE(root.Make("D0/E"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "other/E"));
}

}  // namespace
