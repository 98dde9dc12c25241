// Test helpers of the shell tests: fixture folders under the test's own
// HOME, small files, and running the cross-check tools.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/files.h"
#include "platform/rtl/threads.h"
#include "platform/shellapi/shlobj.h"
#include "platform/shellapi/xdgdirs.h"

namespace shelltest {

// A fresh folder below $HOME (never the user's real files: the test main
// gives every process its own HOME).
inline String NewDir(const String& tag) {
  static int n = 0;
  String base = String(std::getenv("HOME")) + "/t-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++n);
  ForceDirectories(base);
  return base;
}

inline void WriteFile(const String& path, const String& content) {
  std::ofstream f(path, std::ios::binary);
  f << content;
}

inline String ReadFile(const String& path) {
  std::ifstream f(path, std::ios::binary);
  return String(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline bool Exists(const String& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

inline bool HaveTool(const char* name) {
  String cmd = String("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs a command line of the test's own making through the shell and
// answers its standard output (exit status in *status).
inline String RunCommand(const String& command, int* status = nullptr) {
  String out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = ::pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

inline String Quote(const String& s) {
  String q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

inline String TrimEnd(String s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// An absolute list for a path (parsed by the desktop), freed by the holder.
struct TPidl {
  ITEMIDLIST* P = nullptr;
  TPidl() = default;
  explicit TPidl(ITEMIDLIST* p) : P(p) {}
  TPidl(const TPidl&) = delete;
  TPidl& operator=(const TPidl&) = delete;
  TPidl(TPidl&& o) noexcept : P(o.P) { o.P = nullptr; }
  TPidl& operator=(TPidl&& o) noexcept {
    std::swap(P, o.P);
    return *this;
  }
  ~TPidl() { ILFree(P); }
  ITEMIDLIST** Out() {
    ILFree(P);
    P = nullptr;
    return &P;
  }
};

inline TPidl Parse(const String& path, HRESULT* result = nullptr) {
  ComPtr<IShellFolder> desk;
  SHGetDesktopFolder(desk.ReleaseAndGetAddressOf());
  TPidl p;
  HRESULT hr = desk->ParseDisplayName(nullptr, nullptr, path, nullptr, p.Out(), nullptr);
  if (result) *result = hr;
  return p;
}

inline String NameOf(IShellFolder* f, PCUITEMID_CHILD item, uint32_t flags) {
  STRRET s;
  if (FAILED(f->GetDisplayNameOf(item, flags, &s))) return "<fail>";
  String out;
  StrRetToStr(&s, item, out);
  return out;
}

inline ComPtr<IShellFolder> Bind(PCIDLIST_ABSOLUTE pidl) {
  ComPtr<IShellFolder> desk;
  SHGetDesktopFolder(desk.ReleaseAndGetAddressOf());
  ComPtr<IShellFolder> f;
  if (ILIsEmpty(pidl)) return desk;
  desk->BindToObject(pidl, nullptr, IID_IShellFolder, reinterpret_cast<void**>(f.ReleaseAndGetAddressOf()));
  return f;
}

// The folder of a path and the child item of its last segment.
struct TFolderItem {
  ComPtr<IShellFolder> Folder;
  TPidl Child;
};

inline TFolderItem FolderItem(const String& path) {
  TFolderItem r;
  TPidl full = Parse(path);
  if (!full.P) return r;
  TPidl parent(ILClone(full.P));
  ILRemoveLastID(parent.P);
  r.Folder = Bind(parent.P);
  r.Child = TPidl(ILClone(ILFindLastID(full.P)));
  return r;
}

// A folder the file system refuses to change for anyone, root included (its
// immutable attribute), until the holder goes. Set() is false where the file
// system or this process's rights do not allow it.
class TImmutableFolder {
 public:
  explicit TImmutableFolder(const String& path) : FFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY)) {
    int flags = 0;
    if (FFd < 0 || ::ioctl(FFd, FS_IOC_GETFLAGS, &flags) != 0) return;
    flags |= FS_IMMUTABLE_FL;
    FSet = ::ioctl(FFd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ~TImmutableFolder() {
    int flags = 0;
    if (FSet && ::ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(FFd, FS_IOC_SETFLAGS, &flags);
    }
    if (FFd >= 0) ::close(FFd);
  }
  TImmutableFolder(const TImmutableFolder&) = delete;
  TImmutableFolder& operator=(const TImmutableFolder&) = delete;
  bool Set() const { return FSet; }

 private:
  int FFd;
  bool FSet = false;
};

// The user and group ids of a user without rights of their own ("nobody").
inline constexpr uid_t kNobody = 65534;

// A test that acts as another user needs root to become one: elsewhere it
// fails under CI and is skipped outside; the caller returns when
// IsSkipped() or HasFatalFailure().
inline void NeedToChangeUser() {
  if (::geteuid() == 0) return;
  if (std::getenv("CI") != nullptr) FAIL() << "the test must run as root to act as a user without rights";
  GTEST_SKIP() << "not root: cannot act as a user without rights";
}

// A fresh folder below the system's temporary folder that the user without
// rights can reach (the test's HOME is closed to other users).
inline String NewSharedDir(const String& tag) {
  String templ = "/tmp/pictoval-" + tag + "-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) return String();
  ::chmod(templ.c_str(), 0755);
  return templ;
}

inline void RemoveTree(const String& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// Runs Body in a child process as the user without rights (kNobody, no
// other groups) with a HOME of that user's own. What fails in the child is
// printed there and fails the test. Needs root (NeedToChangeUser).
inline void RunAsUserWithoutRights(const std::function<void()>& Body) {
  ASSERT_FALSE(::testing::Test::HasFailure()) << "the child would inherit earlier failures";
  const String home = NewSharedDir("nobody-home");
  ASSERT_FALSE(home.empty());
  for (const char* sub : {"/.config", "/.local/share", "/.cache"}) ForceDirectories(home + sub);
  for (const auto& e : std::filesystem::recursive_directory_iterator(home))
    ASSERT_EQ(::chown(e.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
      ::_exit(90);
    // The child's one thread carries on as the program's main thread.
    SetMainThread();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    try {
      Body();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the child threw: " << e.what();
    }
    std::fflush(nullptr);
    // Straight out: the parent's test goes on, and its clean-up is its own.
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  RemoveTree(home);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  ASSERT_NE(WEXITSTATUS(status), 90) << "the child could not become the user without rights";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are printed above";
}

}  // namespace shelltest
