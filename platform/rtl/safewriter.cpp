#include "platform/rtl/safewriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scopeguard.h"

namespace {

String ErrorText(int err) { return String(std::strerror(err)); }

// At most maxBytes of s, cut at a UTF-8 character boundary.
String Utf8Prefix(const String& s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

constexpr size_t kSuffixDigits = 12;
constexpr const char* kTempEnd = ".tmp";

String RandomSuffix() {
  uint64_t v = 0;
  if (getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
    // Entropy pool not ready: the address of a local, the time and a counter
    // still make a name unlikely to collide, and O_EXCL settles collisions.
    static std::atomic<uint64_t> counter{0};
    v = reinterpret_cast<uintptr_t>(&v) ^ (static_cast<uint64_t>(time(nullptr)) << 20) ^
        (counter.fetch_add(0x9E3779B97F4A7C15ull) + static_cast<uint64_t>(getpid()));
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return String(buf, kSuffixDigits);
}

// The process's umask, read without changing it where the kernel reports it.
mode_t CurrentUmask() {
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        found = true;
        break;
      }
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask);
  }
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Best effort: the rename is already done.
void SyncFolder(int Folder, const String& Path) {
  if (Folder != AT_FDCWD) {
    ::fsync(Folder);
    return;
  }
  const String folder = ExtractFilePath(Path);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

TCreateLockedFileSeams CreateLockedFileSeams;
TSafeFileWriterSeams SafeFileWriterSeams;
TSaveFolderSeams SaveFolderSeams;

namespace {

// Below, Name is taken in Folder: a bare name in a folder held open, or a
// path with AT_FDCWD.

// An unnamed file in the folder Name will stand in.
int OpenUnnamedIn(int Folder, const String& Name) {
  if (Folder != AT_FDCWD) return ::openat(Folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  const String folder = ExtractFilePath(Name);
  return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// Unnamed until it is locked: the name appears with the lock already on it.
// -1 where the file system keeps no unnamed files (or /proc is missing);
// errno EEXIST when the name is taken.
int CreateLockedUnnamed(int Folder, const String& Name, bool& Taken) {
  Taken = false;
  if (CreateLockedFileSeams.NamedOnly) return -1;
  const int fd = OpenUnnamedIn(Folder, Name);
  if (fd < 0) return -1;
  if (CreateLockedFileSeams.BeforeLock) CreateLockedFileSeams.BeforeLock(Name);
  ::flock(fd, LOCK_EX);  // no one else can reach it yet
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, Folder, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
  const int err = errno;
  ::close(fd);
  Taken = err == EEXIST;
  errno = err;
  return -1;
}

// Named first, then locked: a sweep may take the name in between, which the
// lock then shows (the file is no longer the one under the name), and the
// caller draws another name. The lock waits for a sweep that holds it: the
// sweep only removes the name and lets go.
int CreateLockedNamed(int Folder, const String& Name) {
  const int fd = ::openat(Folder, Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (CreateLockedFileSeams.BeforeLock) CreateLockedFileSeams.BeforeLock(Name);
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat mine {};
  struct stat named {};
  if (::fstat(fd, &mine) == 0 && mine.st_nlink > 0 &&
      ::fstatat(Folder, Name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == mine.st_dev &&
      named.st_ino == mine.st_ino)
    return fd;
  ::close(fd);
  errno = EEXIST;
  return -1;
}

int CreateLockedIn(int Folder, const String& Name) {
  bool taken = false;
  const int fd = CreateLockedUnnamed(Folder, Name, taken);
  if (fd >= 0 || taken) return fd;
  return CreateLockedNamed(Folder, Name);
}

}  // namespace

int CreateLockedFile(const String& Path) { return CreateLockedIn(AT_FDCWD, Path); }

namespace {

String FolderOf(const String& Path) {
  const String folder = ExtractFilePath(Path);
  return folder.empty() ? String(".") : folder;
}

bool SameFile(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

// The text of a link; empty when it cannot be read.
String LinkText(const String& Path) {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = ::readlink(Path.c_str(), buf.data(), buf.size());
    if (n < 0) return String();
    if (size_t(n) < buf.size()) return String(buf.data(), size_t(n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

TSaveFolder::TSaveFolder(const String& Path)
    : FPath(Path), FFolder(Path.empty() ? -1 : ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

TSaveFolder::~TSaveFolder() {
  LetGo(String());
  if (FFolder >= 0) ::close(FFolder);
}

int TSaveFolder::Open(const String& Sub) { return Walk(Sub, false); }

bool TSaveFolder::Make(const String& Sub) {
  const int fd = Walk(Sub, true);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

namespace {

// The steps of Sub with their keys ("A/", "A/B/"); false for "." or "..".
bool StepsOf(const String& Sub, std::vector<std::pair<String, String>>& Steps) {
  String key;
  size_t from = 0;
  while (from < Sub.size()) {
    size_t end = Sub.find('/', from);
    if (end == String::npos) end = Sub.size();
    const String step = Sub.substr(from, end - from);
    from = end + 1;
    if (step.empty()) continue;
    if (step == "." || step == "..") return false;
    key += step + "/";
    Steps.emplace_back(key, step);
  }
  return true;
}

}  // namespace

bool TSaveFolder::Linked(const String& Sub) const {
  std::vector<std::pair<String, String>> steps;
  if (!StepsOf(Sub, steps)) return false;
  for (const auto& [key, name] : steps)
    if (const auto it = FSteps.find(key); it != FSteps.end() && it->second.Link) return true;
  return false;
}

void TSaveFolder::LetGo(const String& Key) {
  for (auto it = FSteps.begin(); it != FSteps.end();) {
    if (Key.compare(0, it->first.size(), it->first) == 0) {
      ++it;
      continue;
    }
    ::close(it->second.Folder);
    it = FSteps.erase(it);
  }
}

int TSaveFolder::Walk(const String& Sub, bool Make) {
  if (FFolder < 0) {
    errno = EBADF;
    return -1;
  }
  std::vector<std::pair<String, String>> steps;
  if (!StepsOf(Sub, steps)) {
    errno = EINVAL;
    return -1;
  }
  LetGo(steps.empty() ? String() : steps.back().first);
  int at = FFolder;
  for (const auto& [key, name] : steps)
    if ((at = Reach(at, key, name, Make)) < 0) return -1;
  return ::fcntl(at, F_DUPFD_CLOEXEC, 0);
}

int TSaveFolder::Reach(int Parent, const String& Key, const String& Name, bool Make) {
  const auto held = FSteps.find(Key);
  if (held == FSteps.end()) return Take(Parent, Key, Name, Make);
  const TStep& step = held->second;
  struct stat now {};
  // Moved away, or another folder under its name: the folder taken is still
  // the one written into. A link or a file put in its place is not followed.
  if (::fstatat(Parent, Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(now.st_mode) ||
      (now.st_dev == step.Dev && now.st_ino == step.Ino))
    return step.Folder;
  errno = ENOTDIR;
  return -1;
}

int TSaveFolder::Take(int Parent, const String& Key, const String& Name, bool Make) {
  if (Make && ::mkdirat(Parent, Name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  struct stat entry {};
  if (::fstatat(Parent, Name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (SaveFolderSeams.BeforeOpen) SaveFolderSeams.BeforeOpen(Name);
  // As it stands now: a link here leads to the folder taken.
  const int fd = ::openat(Parent, Name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  // A folder opened that is not the one looked at: its name was given to a
  // link (followed) between the look and the open. What stands there now
  // is the entry, and the step counts as taken through a link.
  struct stat opened {};
  const bool same = ::fstat(fd, &opened) == 0 && SameFile(entry, opened);
  if (!same && !S_ISLNK(entry.st_mode) && ::fstatat(Parent, Name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    ::close(fd);
    return -1;
  }
  FSteps.emplace(Key, TStep{fd, entry.st_dev, entry.st_ino, S_ISLNK(entry.st_mode) || !same});
  return fd;
}

TSaveTarget::TSaveTarget(const String& Path) : FPath(Path) {
  Look(::open(FolderOf(Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

TSaveTarget::TSaveTarget(const String& Path, const TSaveTarget& Beside) : FPath(Path) {
  if (ExtractFilePath(Path) != ExtractFilePath(Beside.FPath) || (Beside.FFolder < 0 && Beside.FError == 0)) {
    Look(::open(FolderOf(Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return;
  }
  // A folder Beside could not reach is not reached by its path either.
  FError = Beside.FError;
  Look(FError != 0 ? -1 : ::fcntl(Beside.FFolder, F_DUPFD_CLOEXEC, 0));
}

TSaveTarget::TSaveTarget(const String& Path, TSaveFolder& Root, const String& Sub) : FPath(Path) {
  const int folder = Root.Open(ExtractFilePath(Sub));
  if (folder < 0) FError = errno != 0 ? errno : ENOENT;
  Look(folder);
}

void TSaveTarget::Look(int Folder) {
  FName = FPath.substr(ExtractFilePath(FPath).size());
  FFolder = Folder;
  FExisted = Holds();
}

TSaveTarget::~TSaveTarget() {
  if (FFolder >= 0) ::close(FFolder);
}

String TSaveTarget::Reach() const {
  if (FFolder < 0) return FPath;
  const String folder = "/proc/self/fd/" + std::to_string(FFolder);
  return ::access(folder.c_str(), F_OK) == 0 ? folder + "/" + FName : FPath;
}

bool TSaveTarget::Holds() const {
  if (FError != 0) return false;
  struct stat st {};
  return FFolder >= 0 ? ::fstatat(FFolder, FName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                      : ::lstat(FPath.c_str(), &st) == 0;
}

bool TSaveTarget::Moved() const {
  if (FFolder < 0) return false;
  struct stat held {};
  struct stat named {};
  return ::fstat(FFolder, &held) != 0 || ::stat(FolderOf(FPath).c_str(), &named) != 0 || !SameFile(held, named);
}

String TSaveTarget::Place() const {
  if (FFolder < 0) return FPath;
  // The kernel's name of the folder, checked: a removed folder's ends in
  // " (deleted)", and one moved out of this process's view has none.
  const String folder = LinkText("/proc/self/fd/" + std::to_string(FFolder));
  struct stat held {};
  struct stat named {};
  if (folder.empty() || folder[0] != '/' || ::fstat(FFolder, &held) != 0 || ::stat(folder.c_str(), &named) != 0 ||
      !SameFile(held, named))
    return String();
  return IncludeTrailingPathDelimiter(folder) + FName;
}

TSafeFileWriter::TSafeFileWriter(const String& TargetPath, TSaveTarget* Target)
    : FTargetPath(TargetPath), FTarget(Target != nullptr && Target->Path() == TargetPath ? Target : nullptr) {
  String folder = ExtractFilePath(TargetPath);
  String name = TargetPath.substr(folder.size());
  if (name.empty()) throw EFCreateError("Cannot create file %s: no file name", {TargetPath});
  if (FTarget != nullptr && FTarget->Error() != 0)
    throw EInOutError(Format("Cannot create file %s: %s", {TargetPath, ErrorText(FTarget->Error())}), FTarget->Error());
  const bool held = FTarget != nullptr && FTarget->Folder() >= 0;
  FFolder = held ? FTarget->Folder() : AT_FDCWD;
  FTargetName = held ? name : TargetPath;
  String base = "." + Utf8Prefix(name, 200) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const String candidate = base + RandomSuffix() + kTempEnd;
    const String inFolder = held ? candidate : folder + candidate;
    int fd = CreateLockedIn(FFolder, inFolder);
    if (fd >= 0) {
      FHandle = fd;
      FTempPath = folder + candidate;
      FTempName = inFolder;
      // A second descriptor keeps the lock until the rename, after the
      // content's own is closed.
      FHold = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      FStream = std::make_unique<THandleStream>(fd);
      return;
    }
    if (errno != EEXIST) {
      int err = errno;
      throw EFCreateError("Cannot create file %s: %s", {TargetPath, ErrorText(err)});
    }
  }
  throw EFCreateError("Cannot create file %s: no free temporary name", {TargetPath});
}

TSafeFileWriter::~TSafeFileWriter() { Discard(); }

void TSafeFileWriter::Discard() {
  if (FHandle >= 0) {
    ::close(FHandle);
    FHandle = -1;
  }
  if (!FDone && !FTempName.empty()) ::unlinkat(FFolder, FTempName.c_str(), 0);
  FDone = true;
  Release();
}

void TSafeFileWriter::Release() {
  if (FHold >= 0) ::close(FHold);
  FHold = -1;
}

String TSafeFileWriter::TempReach() const {
  if (FFolder == AT_FDCWD) return FTempPath;
  const String folder = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(FFolder);
  return ::access(folder.c_str(), F_OK) == 0 ? folder + "/" + FTempName : FTempPath;
}

TStream& TSafeFileWriter::Stream() {
  if (!FStream) throw EInvalidOperation("The file %s is already closed", {FTargetPath});
  return *FStream;
}

mode_t TSafeFileWriter::CommitMode(bool Replace) const {
  struct stat st;
  if (!Replace || ::fstatat(FFolder, FTargetName.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
    return 0666 & ~CurrentUmask();
  // A file without its owner's write bit is read-only: the user protected
  // it, so it is not replaced, even for root (who could).
  if ((st.st_mode & S_IWUSR) == 0)
    throw EInOutError(Format("Cannot save file %s: %s", {FTargetPath, ErrorText(EACCES)}), EACCES);
  return st.st_mode & 07777;
}

int TSafeFileWriter::RenameIntoPlace(bool Replace) const {
  if (!Replace) return RenameNoReplaceAt(FFolder, FTempName, FFolder, FTargetName);
  return ::renameat(FFolder, FTempName.c_str(), FFolder, FTargetName.c_str()) == 0 ? 0 : errno;
}

void TSafeFileWriter::Commit(bool replaceExisting) {
  if (FDone || FHandle < 0) throw EInvalidOperation("The file %s is already closed", {FTargetPath});
  // A name found free is only taken while it still is.
  const bool replace = replaceExisting && (FTarget == nullptr || FTarget->Existed());
  {
    // A failed commit leaves no temporary file behind.
    auto discard = ScopeFail([&] {
      FStream.reset();
      Discard();
    });
    // Dated while it has no name but its temporary one: nothing put under
    // the target's name afterwards takes the date.
    if (FTarget != nullptr && FTarget->Modified) FileSetModified(FHandle, *FTarget->Modified);
    if (::fsync(FHandle) != 0) {
      int err = errno;
      throw EWriteError("Cannot write file %s: %s", {FTargetPath, ErrorText(err)});
    }
    if (::fchmod(FHandle, CommitMode(replace)) != 0) {
      int err = errno;
      throw EInOutError(Format("Cannot set the permissions of file %s: %s", {FTargetPath, ErrorText(err)}), err);
    }
    FStream.reset();
    int fd = FHandle;
    FHandle = -1;
    // Some file systems report a failed write-back only at close.
    if (::close(fd) != 0 && errno != EINTR) {
      int err = errno;
      throw EWriteError("Cannot write file %s: %s", {FTargetPath, ErrorText(err)});
    }
    if (SafeFileWriterSeams.BeforeRename) SafeFileWriterSeams.BeforeRename(FTargetPath);
    if (FTarget != nullptr && FTarget->Wanted && !FTarget->Wanted())
      throw EAbort("The file %s was not saved: the save was stopped", {FTargetPath});
    const int err = RenameIntoPlace(replace);
    if (err == EEXIST && !replace)
      throw EInOutError(Format("Cannot save file %s: the file already exists", {FTargetPath}), err);
    if (err != 0) throw EInOutError(Format("Cannot save file %s: %s", {FTargetPath, ErrorText(err)}), err);
  }
  if (SafeFileWriterSeams.AfterRename) SafeFileWriterSeams.AfterRename(FTargetPath);
  FDone = true;
  FStream.reset();
  Release();
  if (FTarget != nullptr) FTarget->FExisted = true;
  SyncFolder(FFolder, FTargetPath);
}

void SaveBytesToFile(const String& path, const void* data, size_t n, bool replaceExisting) {
  TSafeFileWriter writer(path);
  writer.Stream().WriteBuffer(data, static_cast<int64_t>(n));
  writer.Commit(replaceExisting);
}

String SafeWriterTarget(const String& TempName) {
  const size_t end = std::strlen(kTempEnd);
  // "." + at least one byte of name + "." + the digits + ".tmp".
  if (TempName.size() < 3 + kSuffixDigits + end || TempName[0] != '.' ||
      TempName.compare(TempName.size() - end, end, kTempEnd) != 0)
    return String();
  const size_t digits = TempName.size() - end - kSuffixDigits;
  if (TempName[digits - 1] != '.') return String();
  for (size_t i = digits; i < digits + kSuffixDigits; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(TempName[i])) ||
        std::isupper(static_cast<unsigned char>(TempName[i])))
      return String();
  return TempName.substr(1, digits - 2);
}

int32_t RemoveStaleFiles(const String& Folder, int64_t BeforeNs, const std::function<bool(const String& Name)>& Ours) {
  const String folder = Folder.empty() ? String("./") : IncludeTrailingPathDelimiter(Folder);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  auto closeDir = ScopeExit([dir] { ::closedir(dir); });
  int32_t removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const String name = e->d_name;
    if (name == "." || name == ".." || !Ours(name)) continue;
    const String path = folder + name;
    // A link is never followed: only the maker's own plain file goes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    auto closeFile = ScopeExit([fd] { ::close(fd); });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int64_t changed = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // A maker holds its lock until the file is renamed or removed: a lock
    // refused is a file still in use, whatever its age.
    if (changed >= BeforeNs || ::flock(fd, LOCK_EX | LOCK_NB) != 0) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

int32_t RemoveStaleTempFiles(const String& Folder, int64_t BeforeNs,
                             const std::function<bool(const String& Target)>& Ours) {
  return RemoveStaleFiles(Folder, BeforeNs, [&](const String& Name) {
    const String target = SafeWriterTarget(Name);
    return !target.empty() && Ours(target);
  });
}
