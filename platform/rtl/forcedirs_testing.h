// Calls that must make a whole folder path or nothing (included by tests
// only): each failing case checks the answer, errno and that the tree below
// the test's folder is exactly as before; the success case checks the levels
// made. Force is the routine under test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/rtl/files.h"
#include "platform/rtl/tempdir_testing.h"

// Every path below Root, relative, sorted; folders end with "/".
inline std::vector<String> FolderTree(const String& Root) {
  std::vector<String> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Root)) {
    String rel = std::filesystem::relative(e.path(), Root).string();
    tree.push_back(e.is_directory() ? rel + "/" : rel);
  }
  std::sort(tree.begin(), tree.end());
  return tree;
}

// Fails the Nth folder made while it lives (1: the first) with Errno.
class TFailNthMkdir {
 public:
  TFailNthMkdir(int N, int Errno) {
    SetFolderFaultHook([this, N, Errno](const char* step, const String&) {
      return String(step) == "mkdir" && ++FCount == N ? Errno : 0;
    });
  }
  ~TFailNthMkdir() { SetFolderFaultHook(nullptr); }
  TFailNthMkdir(const TFailNthMkdir&) = delete;
  TFailNthMkdir& operator=(const TFailNthMkdir&) = delete;

 private:
  int FCount = 0;
};

inline void ExpectWholePathOrNothing(const std::function<bool(const String&)>& Force) {
  TempDir dir("forcedirs");
  std::filesystem::create_directories(dir / "have/one");
  std::ofstream(dir / "have/one/file") << "x";
  String deep = dir / "p";
  while (deep.size() < PATH_MAX) deep += "/" + String(200, 'p');
  struct Case {
    const char* What;
    String Path;
    int FailMkdir;  // 0: no fault injected
    int Errno;
  };
  const Case cases[] = {
      {"a name too long", dir / "new/a/" + String(NAME_MAX + 1, 'n') + "/b", 0, ENAMETOOLONG},
      {"a path too long", deep, 0, ENAMETOOLONG},
      {"a file in the way at a deep level", dir / "have/one/file/a/b", 0, ENOTDIR},
      {"a file where the folder goes", dir / "have/one/file", 0, EEXIST},
      {"a failure at a deep level", dir / "new/a/b/c/d", 4, ENOSPC},
      {"a failure below a level there already", dir / "have/one/a/b/c", 3, EDQUOT},
      {"a failure at the first level", dir / "new/a", 1, EROFS},
  };
  const std::vector<String> before = FolderTree(dir.Path());
  for (const Case& c : cases) {
    errno = 0;
    bool made = false;
    {
      TFailNthMkdir fault(c.FailMkdir, c.Errno);
      made = Force(c.Path);
    }
    EXPECT_FALSE(made) << c.What;
    EXPECT_EQ(errno, c.Errno) << c.What;
    // The first difference only: a tree left by a long path is too long to
    // print whole.
    const std::vector<String> now = FolderTree(dir.Path());
    if (now == before) continue;
    const auto at = std::mismatch(now.begin(), now.end(), before.begin(), before.end());
    ADD_FAILURE() << c.What << ": " << now.size() << " entries, " << before.size() << " before; "
                  << (at.first != now.end() ? *at.first + " was left behind" : *at.second + " is gone");
  }

  EXPECT_TRUE(Force(dir / "have/one/a/b//c/"));
  EXPECT_TRUE(Force(dir / "have/one/a/b"));  // there already
  std::vector<String> after = before;
  for (const char* made : {"have/one/a/", "have/one/a/b/", "have/one/a/b/c/"}) after.push_back(made);
  std::sort(after.begin(), after.end());
  EXPECT_EQ(FolderTree(dir.Path()), after);
}

// A failed call takes back only folders of its own making: another process
// that puts a folder of its own in the place of one of them (made before
// the call's is gone, so the file system cannot hand it the same inode)
// keeps it, and the levels holding it stay too.
inline void ExpectOnlyItsOwnFoldersTakenBack(const std::function<bool(const String&)>& Force) {
  const char* const levels[] = {"new", "new/a", "new/a/b"};
  for (int replaced = 0; replaced < 3; ++replaced) {
    TempDir dir("forcedirs");
    const String theirs = dir / levels[replaced];
    bool reached = false;
    SetFolderFaultHook([&](const char* step, const String& path) {
      if (String(step) == "mkdir") return path == dir / "new/a/b/c" ? ENOSPC : 0;
      if (path == theirs) {
        std::filesystem::create_directory(theirs + ".theirs");
        std::filesystem::remove(theirs);
        std::filesystem::rename(theirs + ".theirs", theirs);
        reached = true;
      }
      return 0;
    });
    errno = 0;
    const bool made = Force(dir / "new/a/b/c");
    SetFolderFaultHook(nullptr);
    EXPECT_FALSE(made) << levels[replaced];
    EXPECT_EQ(errno, ENOSPC) << levels[replaced];
    std::vector<String> kept;
    for (int i = 0; i <= replaced; ++i) kept.push_back(String(levels[i]) + "/");
    EXPECT_EQ(FolderTree(dir.Path()), kept) << "the other process's " << levels[replaced] << " stays, in its place";
    EXPECT_TRUE(reached) << "the undo step of " << levels[replaced];
  }
}
