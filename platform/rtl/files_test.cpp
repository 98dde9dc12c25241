/*
 * Tests the file helpers of files.h against real files: existence checks, folder making and
 * removal, renames that never replace, wildcard masks, directory searches with their attributes
 * and DOS times, local-time file dates, path splitting and lexical expansion, the temp path, the
 * command line and child processes. Small helpers write and read whole files, set modification
 * times, turn a FindFirst/FindNext/FindClose run into a list of names, and pack DOS dates.
 * ScopedEnv changes TZ or TMPDIR for one block and puts it back, calling tzset both times so
 * local-time conversions see each change at once. Tests that need files each build their own
 * TempDir, so no two share files.
 */
#include "platform/rtl/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/rtl/forcedirs_testing.h"
#include "platform/rtl/patience_testing.h"
#include "platform/rtl/tempdir_testing.h"

namespace {

// Binary mode keeps the bytes exactly as given, with no newline translation; an existing file is
// truncated, and failures show up only through later checks.
void WriteAll(const String& path, const String& data) {
  std::ofstream f(path, std::ios::binary);
  f << data;
}

String ReadAll(const String& path) {
  std::ifstream f(path, std::ios::binary);
  // Reads the file whole through stream buffer iterators; a file that cannot be opened yields an
  // empty string.
  return String(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Sets an environment variable for one scope and calls tzset for TZ.
class ScopedEnv {
 public:
  // FHad tells an unset variable from one set to an empty value, so the destructor can unset it
  // again rather than leave it empty.
  ScopedEnv(const char* name, const char* value) : FName(name) {
    const char* old = std::getenv(name);
    FHad = old != nullptr;
    if (FHad) FOld = old;
    // A null value unsets the variable, which lets a test reach the fallback path.
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
    // tzset rereads TZ, so local-time conversions inside the scope use the new zone at once.
    tzset();
  }
  ~ScopedEnv() {
    if (FHad)
      setenv(FName.c_str(), FOld.c_str(), 1);
    else
      unsetenv(FName.c_str());
    // Called again after restoring, so later tests run in the zone they started with.
    tzset();
  }

 private:
  // FOld holds a copy, because the text getenv returned may not outlive the setenv call that
  // follows.
  String FName, FOld;
  bool FHad = false;
};

// High 16 bits are (year-1980)<<9 | month<<5 | day, low 16 bits hour<<11 | minute<<5 | seconds/2,
// so odd seconds are lost; e.g. 22:13:20 gives 45056 + 416 + 10 = 45482.
int32_t DosDate(int y, int mo, int d, int h, int mi, int s) {
  return static_cast<int32_t>((static_cast<uint32_t>(((y - 1980) << 9) | (mo << 5) | d) << 16) |
                              static_cast<uint32_t>((h << 11) | (mi << 5) | (s / 2)));
}

void SetMTime(const String& path, time_t t) {
  // Both the access and modification times become t with zero nanoseconds.
  struct timespec times[2] = {{t, 0}, {t, 0}};
  // ASSERT here ends only this helper, not the calling test.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<String> Find(const String& path, int32_t attr) {
  std::vector<String> names;
  TSearchRec sr;
  // Collects names until FindNext stops returning 0; FindClose runs even when FindFirst failed,
  // which the search test below also relies on.
  for (int rc = FindFirst(path, attr, sr); rc == 0; rc = FindNext(sr)) names.push_back(sr.Name);
  FindClose(sr);
  return names;
}

}  // namespace

TEST(RtlFiles, ExistenceTests) {
  TempDir dir;
  WriteAll(dir / "file", "x");
  ASSERT_TRUE(CreateDir(dir / "folder"));
  ASSERT_EQ(symlink("file", (dir / "link-to-file").c_str()), 0);
  ASSERT_EQ(symlink("folder", (dir / "link-to-folder").c_str()), 0);
  ASSERT_EQ(symlink("missing", (dir / "dangling").c_str()), 0);
  // Links are followed: each counts as what it points to, a dangling link as neither, and "file/"
  // names a file as if it were a folder, so it is neither too.
  struct Row {
    const char* name;
    bool file, folder;
  } rows[] = {
      {"file", true, false},           {"folder", false, true},    {"link-to-file", true, false},
      {"link-to-folder", false, true}, {"dangling", false, false}, {"missing", false, false},
      {"file/", false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(FileExists(dir / r.name), r.file) << r.name;
    EXPECT_EQ(DirectoryExists(dir / r.name), r.folder) << r.name;
  }
  // An empty path names nothing.
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(DirectoryExists(""));
}

TEST(RtlFiles, FolderOperations) {
  TempDir dir;
  // A trailing slash is accepted and every missing level is made.
  EXPECT_TRUE(ForceDirectories(dir / "a/b/c/"));
  EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
  // An empty path fails instead of meaning the current folder.
  EXPECT_FALSE(ForceDirectories(""));
  WriteAll(dir / "plain", "x");

  EXPECT_FALSE(CreateDir(dir / "a"));    // exists
  EXPECT_FALSE(CreateDir(dir / "x/y"));  // parent missing
  EXPECT_FALSE(RemoveDir(dir / "a"));    // not empty
  EXPECT_TRUE(RemoveDir(dir / "a/b/c"));
  EXPECT_FALSE(DirectoryExists(dir / "a/b/c"));

  // DeleteFile refuses folders and the folder survives; deleting the same file a second time
  // fails.
  EXPECT_FALSE(DeleteFile(dir / "a"));  // folders are not files
  EXPECT_TRUE(DirectoryExists(dir / "a"));
  EXPECT_TRUE(DeleteFile(dir / "plain"));
  EXPECT_FALSE(FileExists(dir / "plain"));
  EXPECT_FALSE(DeleteFile(dir / "plain"));
}

// The routine is handed in as a function; the shared check injects mkdir failures at chosen levels
// and compares the whole tree before and after.
TEST(RtlFiles, ForceDirectoriesMakesTheWholePathOrNothing) { ExpectWholePathOrNothing(ForceDirectories); }

// The shared check swaps one level for a folder made by someone else during the undo, then expects
// that folder and the levels above it to stay.
TEST(RtlFiles, ForceDirectoriesTakesBackOnlyItsOwnFolders) { ExpectOnlyItsOwnFoldersTakenBack(ForceDirectories); }

TEST(RtlFiles, RenameNeverReplaces) {
  TempDir dir;
  WriteAll(dir / "a.txt", "A");
  WriteAll(dir / "b.txt", "B");
  // An existing target is never overwritten: the call fails with EEXIST and both files keep their
  // contents.
  EXPECT_FALSE(RenameFile(dir / "a.txt", dir / "b.txt"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadAll(dir / "a.txt"), "A");
  EXPECT_EQ(ReadAll(dir / "b.txt"), "B");

  EXPECT_TRUE(RenameFile(dir / "a.txt", dir / "c.txt"));
  EXPECT_FALSE(FileExists(dir / "a.txt"));
  EXPECT_EQ(ReadAll(dir / "c.txt"), "A");
  // A missing source fails.
  EXPECT_FALSE(RenameFile(dir / "missing", dir / "d.txt"));

  // Folders move too, and are not replaced either.
  ASSERT_TRUE(CreateDir(dir / "f1"));
  ASSERT_TRUE(CreateDir(dir / "f2"));
  // A folder already at the target also blocks the move.
  EXPECT_FALSE(RenameFile(dir / "f1", dir / "f2"));
  EXPECT_TRUE(RenameFile(dir / "f1", dir / "f3"));
  EXPECT_TRUE(DirectoryExists(dir / "f3"));
}

TEST(RtlFiles, RenameChangingOnlyCase) {
  TempDir dir;
  WriteAll(dir / "Photo.JPG", "P");
  // Only the case of the name changes; afterwards the file is found under the new name only.
  EXPECT_TRUE(RenameFile(dir / "Photo.JPG", dir / "photo.jpg"));
  EXPECT_EQ(ReadAll(dir / "photo.jpg"), "P");
  EXPECT_FALSE(FileExists(dir / "Photo.JPG"));

  // Here the file system tells the names apart: an existing "other" file
  // must survive, and the source keeps its name.
  WriteAll(dir / "PHOTO.JPG", "Q");
  // Both spellings are now distinct files, so the rename must refuse rather than overwrite
  // "photo.jpg".
  EXPECT_FALSE(RenameFile(dir / "PHOTO.JPG", dir / "photo.jpg"));
  EXPECT_EQ(ReadAll(dir / "PHOTO.JPG"), "Q");
  EXPECT_EQ(ReadAll(dir / "photo.jpg"), "P");
  // No temporary name is left behind.
  EXPECT_EQ(Find(dir / "*", faAnyFile), (std::vector<String>{"PHOTO.JPG", "photo.jpg"}));
}

TEST(RtlFiles, WildcardsFromTheFilters) {
  struct Row {
    const char* name;
    const char* mask;
    bool match;
  } rows[] = {
      {"a.JPG", "*.jpg", true},
      {"b.jpeg", "*.jpg", false},
      {"b.jpeg", "*.jpeg", true},
      {"c.Tiff", "*.tiff", true},
      {"c.tif", "*.tiff", false},
      {"x.jpeg", "*.jp*g", true},
      {"x.jpg", "*.jp*g", true},
      {"x.jp2", "*.jp*g", false},
      {"ABC", "a?c", true},
      {"abcd", "abc", false},
      {"abc", "abcd", false},
      {"noext", "*.*", true},
      {".hidden", "*.*", true},
      {"a.b.c", "*.*", true},
      {"anything", "*", true},
      {"", "*", true},
      {"", "?", false},
      {"ab", "?", false},
      {"photo.bmp", "*.bmp", true},
      {"photo.bmp.txt", "*.bmp", false},
      {"aXbXc", "a*b*c", true},
      {"aXbX", "a*b*c", false},
      {"a.jpe", "*.jpe", true},
      {"é.jpg", "?.jpg", true},
      {"éé.jpg", "?.jpg", false},
      {"É.JPG", "é.jpg", false},
      {"[1].png", "[1].png", true},
      {"1.png", "[1].png", false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
  };
  // Matching folds ASCII case only, so "É.JPG" misses "é.jpg"; ? takes one whole character, so the
  // two-byte "é" counts as one; brackets are plain characters, not sets; "*.*" also matches names
  // with no dot; and the last row, with many stars and no match, must still finish.
  for (const Row& r : rows) EXPECT_EQ(MatchesMask(r.name, r.mask), r.match) << r.name << " ~ " << r.mask;

  struct ListRow {
    const char* name;
    const char* masks;
    bool match;
  } lists[] = {
      {"a.JPG", "*.jpg;*.PNG", true},
      {"b.png", "*.jpg;*.PNG", true},
      {"c.gif", "*.jpg;*.PNG", false},
      {"x.jpe", "*.jpg;*.jpeg;*.jpe", true},
      {"y.TIF", "*.tif;*.tiff", true},
      {"z.nef", "*.crw;*.cr2;*.dng;*.mrw;*.nef;*.orf;*.pef;*.raf;*.srf", true},
      {"w.mpeg", "*.mpeg;*.mpg", true},
      {"v.wmv", "*.mpeg;*.mpg", false},
      {"u.png", " *.jpg ; *.png ", true},  // blanks around masks
      {"t.png", "", false},
      {"s.png", ";;", false},
  };
  // Lists split on ';', blanks around each mask are dropped, and empty masks match nothing, so ""
  // and ";;" never match.
  for (const ListRow& r : lists) EXPECT_EQ(MatchesMaskList(r.name, r.masks), r.match) << r.name << " ~ " << r.masks;
}

TEST(RtlFiles, FindFirstListsSortedAndFiltered) {
  TempDir dir;
  WriteAll(dir / "b.JPG", "12345");
  WriteAll(dir / "a.jpg", "1");
  WriteAll(dir / "c.png", "");
  WriteAll(dir / ".hidden.jpg", "1");
  ASSERT_TRUE(CreateDir(dir / "sub.jpg"));
  ASSERT_EQ(symlink("a.jpg", (dir / "link.jpg").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);

  // Attribute 0 lists regular files and links to them only: no dot-names, no folders and no fifo,
  // sorted by name.
  EXPECT_EQ(Find(dir / "*.jpg", 0), (std::vector<String>{"a.jpg", "b.JPG", "link.jpg"}));
  // faDirectory adds the folder.
  EXPECT_EQ(Find(dir / "*.jpg", faDirectory), (std::vector<String>{"a.jpg", "b.JPG", "link.jpg", "sub.jpg"}));
  // faAnyFile adds the dot-name and special files such as the fifo.
  EXPECT_EQ(Find(dir / "*.jpg", faAnyFile),
            (std::vector<String>{".hidden.jpg", "a.jpg", "b.JPG", "link.jpg", "pipe.jpg", "sub.jpg"}));
  // Seven is every entry made above, the one without ".jpg" included.
  EXPECT_EQ(Find(dir / "*.*", faAnyFile).size(), 7u);  // never "." or ".."
  EXPECT_EQ(Find(dir / "*.gif", faAnyFile), std::vector<String>{});
  EXPECT_EQ(Find(dir / "b.JPG", faAnyFile), std::vector<String>{"b.JPG"});
  EXPECT_EQ(Find(dir / "B.jpg", faAnyFile), std::vector<String>{});  // a plain name is a path
  // A folder named exactly is still left out when faDirectory is not asked for.
  EXPECT_EQ(Find(dir / "sub.jpg", 0), std::vector<String>{});

  TSearchRec sr;
  // FindFirst returns 2 when the folder exists but nothing matches, and 3 when the folder itself
  // is missing.
  EXPECT_EQ(FindFirst(dir / "*.gif", faAnyFile, sr), 2);
  EXPECT_EQ(FindFirst(dir / "nowhere/*", faAnyFile, sr), 3);
  // After a failed FindFirst, FindNext fails too, and FindClose may be called twice in a row.
  EXPECT_NE(FindNext(sr), 0);
  FindClose(sr);
  FindClose(sr);

  ASSERT_EQ(FindFirst(dir / "b.JPG", faAnyFile, sr), 0);
  // Size is the byte count; a plain writable regular file carries only faArchive.
  EXPECT_EQ(sr.Size, 5);
  EXPECT_EQ(sr.Attr, faArchive);
  EXPECT_NE(FindNext(sr), 0);
  FindClose(sr);
}

TEST(RtlFiles, SearchRecAttributesAndTimes) {
  TempDir dir;
  WriteAll(dir / "ro.txt", "abc");
  ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
  ASSERT_TRUE(CreateDir(dir / "folder"));
  WriteAll(dir / ".dot", "");
  ASSERT_EQ(symlink("ro.txt", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("gone", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const time_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
  SetMTime(dir / "ro.txt", t);

  struct Row {
    const char* name;
    int32_t attr;
    int64_t size;
  } rows[] = {
      {"ro.txt", faReadOnly | faArchive, 3},
      {"folder", faDirectory, 0},
      {".dot", faHidden | faArchive, 0},
      {"link", faReadOnly | faArchive | faSymLink, 3},
      {"dangling", faSysFile | faSymLink, 4},  // the link itself
      {"fifo", faSysFile, 0},
  };
  // Mode 0444 gives faReadOnly and a leading dot faHidden; a link reports its target plus
  // faSymLink, while a dangling link reports faSysFile | faSymLink and its own size, the 4 bytes
  // of "gone".
  for (const Row& r : rows) {
    TSearchRec sr;
    ASSERT_EQ(FindFirst(dir / r.name, faAnyFile, sr), 0) << r.name;
    EXPECT_EQ(sr.Name, r.name);
    EXPECT_EQ(sr.Attr, r.attr) << r.name;
    EXPECT_EQ(sr.Size, r.size) << r.name;
    FindClose(sr);
  }

  // With TZ at UTC the local DOS time is the UTC breakdown of t.
  ScopedEnv tz("TZ", "UTC0");
  TSearchRec sr;
  ASSERT_EQ(FindFirst(dir / "ro.txt", 0, sr), 0);
  EXPECT_EQ(sr.MTime, 1700000000);
  EXPECT_EQ(sr.Time, DosDate(2023, 11, 14, 22, 13, 20));
  // Time holds the local DOS date, which FileAge returns as well.
  EXPECT_EQ(sr.Time, FileAge(dir / "ro.txt"));
}

TEST(RtlFiles, FileDatesAreLocal) {
  TempDir dir;
  String f = dir / "dated.txt";
  WriteAll(f, "x");
  SetMTime(f, 1700000000);  // 2023-11-14 22:13:20 UTC
  {
    ScopedEnv tz("TZ", "UTC0");
    EXPECT_EQ(FileAge(f), DosDate(2023, 11, 14, 22, 13, 20));
    EXPECT_EQ(FileGetDate(f), FileAge(f));
  }
  {
    // Nine hours east: the same instant is the next morning, local time.
    ScopedEnv tz("TZ", "XST-9");
    // Nine hours later than UTC, 22:13:20 on the 14th becomes 07:13:20 on the 15th.
    EXPECT_EQ(FileAge(f), DosDate(2023, 11, 15, 7, 13, 20));
    TDateTime dt;
    ASSERT_TRUE(FileGetModified(f, dt));
    // A TDateTime is a day number plus the fraction of a day, so 07:13:20 adds 26000/86400.
    EXPECT_NEAR(dt, 45245.0 + (7 * 3600 + 13 * 60 + 20) / 86400.0, 1e-8);  // 2023-11-15 07:13:20

    // Setting a local DOS date stores the matching POSIX time.
    EXPECT_EQ(FileSetDate(f, DosDate(2001, 2, 3, 4, 5, 6)), 0);
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 981173106 - 9 * 3600);  // 2001-02-03 04:05:06 in UTC+9
    EXPECT_EQ(FileGetDate(f), DosDate(2001, 2, 3, 4, 5, 6));

    // Local noon in UTC+9 is 03:00 UTC, 17200 s (4 h 46 min 40 s) after the 22:13:20 UTC of
    // 1700000000.
    ASSERT_TRUE(FileSetModified(f, 45245.5));  // 2023-11-15 12:00 local
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1700017200);
    // 123 ms becomes 123000000 ns in st_mtim, checked below through the descriptor.
    const TDateTime withMs = 45245.5 + 123 / 86400000.0;  // milliseconds survive the round trip
    ASSERT_TRUE(FileSetModified(f, withMs));
    ASSERT_TRUE(FileGetModified(f, dt));
    EXPECT_NEAR(dt, withMs, 0.1 / 86400000.0);

    // An open file is dated alike.
    const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(FileSetModified(fd, withMs - 0.25));  // six hours earlier
    // An out-of-range date fails and leaves the time set just before, as the fstat below shows.
    EXPECT_FALSE(FileSetModified(fd, 1e9));
    // fstat runs before close so the descriptor is still valid.
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    EXPECT_EQ(st.st_mtime, 1700017200 - 6 * 3600);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123000000);
  }
  // Failures give -1 from the DOS getters, nonzero from FileSetDate and false from
  // FileGetModified; a folder counts as having no age, and month 13 is refused rather than
  // wrapped.
  EXPECT_EQ(FileAge(dir / "missing"), -1);
  EXPECT_EQ(FileGetDate(dir / "missing"), -1);
  EXPECT_EQ(FileAge(dir.Path()), -1);  // a folder has no file age
  EXPECT_NE(FileSetDate(dir / "missing", DosDate(2001, 2, 3, 4, 5, 6)), 0);
  EXPECT_NE(FileSetDate(f, DosDate(2001, 13, 3, 4, 5, 6)), 0);  // month 13
  TDateTime dt;
  EXPECT_FALSE(FileGetModified(dir / "missing", dt));
}

TEST(RtlFiles, PathParts) {
  struct Row {
    const char *in, *path, *dir, *name, *ext;
  } rows[] = {
      {"/a/b/c.txt", "/a/b/", "/a/b", "c.txt", ".txt"},
      {"c.tar.gz", "", "", "c.tar.gz", ".gz"},
      {"/c.txt", "/", "/", "c.txt", ".txt"},
      {"/a/b/", "/a/b/", "/a/b", "", ""},
      {"/a.d/noext", "/a.d/", "/a.d", "noext", ""},
      {"dot.", "", "", "dot.", "."},
      {"", "", "", "", ""},
  };
  // ExtractFilePath keeps the trailing slash while ExtractFileDir drops it except at the root; the
  // extension starts at the last dot of the name part only, so "/a.d/noext" has none and "dot."
  // has "."; the drive is always empty.
  for (const Row& r : rows) {
    EXPECT_EQ(ExtractFilePath(r.in), r.path) << r.in;
    EXPECT_EQ(ExtractFileDir(r.in), r.dir) << r.in;
    EXPECT_EQ(ExtractFileName(r.in), r.name) << r.in;
    EXPECT_EQ(ExtractFileExt(r.in), r.ext) << r.in;
    EXPECT_EQ(ExtractFileDrive(r.in), "") << r.in;
  }
  // Only the last extension is replaced, one is appended when there is none, and an empty
  // extension strips it.
  EXPECT_EQ(ChangeFileExt("/a/b/c.jpeg", ".png"), "/a/b/c.png");
  EXPECT_EQ(ChangeFileExt("/a.d/noext", ".png"), "/a.d/noext.png");
  EXPECT_EQ(ChangeFileExt("x.tar.gz", ""), "x.tar");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a"), "/a");
}

TEST(RtlFiles, ExpandFileNameIsLexical) {
  struct Row {
    const char *name, *base, *out;
  } rows[] = {
      {"c.txt", "/a/b", "/a/b/c.txt"},
      {"../c.txt", "/a/b/", "/a/c.txt"},
      {"./x/./y/../z", "/a", "/a/x/z"},
      {"/abs//p/./q", "/ignored", "/abs/p/q"},
      {"../../../..", "/a/b", "/"},
      {"sub/", "/a", "/a/sub/"},
      {"..", "/a/b", "/a"},
      {"", "/a", ""},
  };
  // Purely textual: ".." above the root stays at "/", "//" and "." collapse, a trailing slash
  // stays, an absolute name ignores the base, and an empty name gives an empty result.
  for (const Row& r : rows) EXPECT_EQ(ExpandFileName(r.name, r.base), r.out) << r.name << " in " << r.base;

  String cwd = GetCurrentDir();
  ASSERT_FALSE(cwd.empty());
  // Without a base the current folder is used; a root cwd is dropped so the result does not start
  // with "//".
  EXPECT_EQ(ExpandFileName("x.txt"), (cwd == "/" ? String() : cwd) + "/x.txt");
  EXPECT_EQ(GetCurrentDir(), cwd);  // never changed
}

TEST(RtlFiles, TempPathFollowsTmpdir) {
  {
    ScopedEnv env("TMPDIR", "/var/tmp/x");
    // A missing trailing slash is added, and an unset TMPDIR falls back to "/tmp/".
    EXPECT_EQ(GetTempPath(), "/var/tmp/x/");
  }
  {
    ScopedEnv env("TMPDIR", "/var/tmp/y/");
    EXPECT_EQ(GetTempPath(), "/var/tmp/y/");
  }
  {
    ScopedEnv env("TMPDIR", nullptr);
    EXPECT_EQ(GetTempPath(), "/tmp/");
  }
}

TEST(RtlFiles, CommandLine) {
  // The path is absolute and points at this test binary.
  String exe = GetModuleFileName();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe[0], '/');
  EXPECT_TRUE(FileExists(exe));
  EXPECT_EQ(ExtractFileName(exe), "platform_rtl_tests");

  char a0[] = "prog", a1[] = "--flag", a2[] = "file name.jpg";
  char* argv[] = {a0, a1, a2, nullptr};
  // SetCommandLine replaces the arguments; ParamCount leaves out argv[0].
  SetCommandLine(3, argv);
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(0), exe);  // the executable, not argv[0]
  EXPECT_EQ(ParamStr(1), "--flag");
  EXPECT_EQ(ParamStr(2), "file name.jpg");
  // Indexes out of range, negative ones too, give empty strings.
  EXPECT_EQ(ParamStr(3), "");
  EXPECT_EQ(ParamStr(-1), "");
  // A zero count with a null array clears the arguments.
  SetCommandLine(0, nullptr);
  EXPECT_EQ(ParamCount(), 0);
}

TEST(RtlFiles, RunProcess) {
  // Waiting is the default; the result is the exit code, 128 plus the signal number for a killed
  // child, and -1 when the program cannot start or the list is empty.
  EXPECT_EQ(RunProcess({"true"}), 0);
  EXPECT_EQ(RunProcess({"sh", "-c", "exit 7"}), 7);
  EXPECT_EQ(RunProcess({"sh", "-c", "kill -9 $$"}), 128 + 9);
  EXPECT_EQ(RunProcess({"no-such-program-pictoval"}), -1);
  EXPECT_EQ(RunProcess({}), -1);
  // Arguments reach the program as they are: no shell interprets them.
  EXPECT_EQ(RunProcess({"test", "a;b $(x) *", "=", "a;b $(x) *"}), 0);

  // Without waiting: the child runs on its own and reports through a pipe.
  TempDir dir;
  String fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The read end is opened non-blocking before the child starts, so opening the fifo for reading
  // does not wait for a writer and the child's open for writing can complete.
  int rd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(rd, 0);
  // With false the call returns 0 once the child is started; the fifo goes in as "$1", so the path
  // is never parsed by the shell.
  EXPECT_EQ(RunProcess({"sh", "-c", "echo started > \"$1\"", "sh", fifo}, false), 0);
  struct pollfd pfd = {rd, POLLIN, 0};
  // The wait is bounded by HangCeilingMs, so a child that never writes fails the test instead of
  // hanging it.
  ASSERT_EQ(poll(&pfd, 1, int(HangCeilingMs())), 1);
  char buf[16] = {};
  // "started\n" is 8 bytes; the buffer keeps one byte free for the terminator.
  EXPECT_EQ(read(rd, buf, sizeof buf - 1), 8);
  EXPECT_STREQ(buf, "started\n");
  close(rd);
}
