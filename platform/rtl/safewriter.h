// Writing a file without ever destroying the one it replaces: the content goes
// to a fresh temporary file beside the target, which is renamed into place
// only once it is complete and on disk.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/rtl/streams.h"
#include "platform/rtl/types.h"

// A folder that files are saved into for a while (a run's output folder),
// held open from the moment it was looked at. The folders below it are
// reached through it by name, one step at a time, each taken as it stands
// when first reached (a link there then is followed) and held while the
// walk stays in it or below it: a folder moved meanwhile is still the one
// written into, and one whose name was given to a link or a file since is
// not followed. A folder the walk has left is let go and, reached again,
// taken anew: a run holds a descriptor per folder of its path, not per
// folder it ever wrote into.
class TSaveFolder {
 public:
  // Opens Path, which may itself be a link: it names the folder asked for.
  explicit TSaveFolder(const String& Path);
  ~TSaveFolder();
  TSaveFolder(const TSaveFolder&) = delete;
  TSaveFolder& operator=(const TSaveFolder&) = delete;

  const String& Path() const { return FPath; }
  // The folder could be opened.
  bool Held() const { return FFolder >= 0; }
  // Sub ("" the folder itself, "A/B" or "A/B/" below it) opened through the
  // folders held: a new descriptor, or -1 with errno set (ENOTDIR where a
  // step is no folder, or a step taken before now has a link or a file
  // under its name; EINVAL for "." or "..").
  int Open(const String& Sub);
  // Makes the folders of Sub that are missing, through the folders held and
  // as Open walks; false with errno set where a step cannot be made or is
  // no folder.
  bool Make(const String& Sub);
  // A step of Sub, as Open or Make last reached it, was a link when taken.
  bool Linked(const String& Sub) const;

 private:
  // A folder below, as taken: its descriptor, and the entry under its name
  // then (the folder itself, or the link that led to it).
  struct TStep {
    int Folder;
    dev_t Dev;
    ino_t Ino;
    bool Link;
  };
  // Walks Sub from the folder held, making each missing step when Make.
  int Walk(const String& Sub, bool Make);
  // Name in Parent, Key its path below: the step held, or taken now.
  int Reach(int Parent, const String& Key, const String& Name, bool Make);
  int Take(int Parent, const String& Key, const String& Name, bool Make);
  // Closes the steps that are not on Key's path.
  void LetGo(const String& Key);
  String FPath;
  int FFolder = -1;
  std::map<String, TStep> FSteps;  // by their path below, "A/B/"
};

// A file about to be written, as its writer found it when it decided to write
// it: the folder it stands in, held open from then on, and whether anything
// stood under its name. A TSafeFileWriter of the same path given it creates
// its temporary file in that folder and commits there, wherever the folder's
// path leads by then (a folder swapped for a link is not followed), and takes
// a name that was free only while it still is.
class TSaveTarget {
 public:
  // Looks at Path now. A folder that cannot be opened leaves the writer to
  // the path, under the same rules.
  explicit TSaveTarget(const String& Path);
  // Path beside Beside's name: in the folder Beside holds when Path names
  // the same folder as Beside's path does, so that the files of one output
  // go where its first one went; else as TSaveTarget(Path).
  TSaveTarget(const String& Path, const TSaveTarget& Beside);
  // Path, which is Root's path followed by Sub: its folder reached through
  // Root (TSaveFolder::Open). Where no folder is reached so, none is held
  // and Error() says why: a writer of this target then creates nothing.
  TSaveTarget(const String& Path, TSaveFolder& Root, const String& Sub);
  ~TSaveTarget();
  TSaveTarget(const TSaveTarget&) = delete;
  TSaveTarget& operator=(const TSaveTarget&) = delete;

  const String& Path() const { return FPath; }
  // Something stood under the name when it was looked at, or a writer of
  // this target has since committed there: a commit may replace it.
  bool Existed() const { return FExisted; }
  // 0, or the errno value of a folder that could not be reached through the
  // folder given (nothing can be written then).
  int Error() const { return FError; }
  // The folder held open (-1: none) and the name in it.
  int Folder() const { return FFolder; }
  const String& Name() const { return FName; }
  // A path that reaches the name in the folder held, whatever the folder's
  // own path leads to by now (through /proc); Path() where none is held.
  String Reach() const;
  // Something stands under the name in the folder held (a link is not
  // followed); under Path() where none is held.
  bool Holds() const;
  // The folder's path no longer leads to the folder held: it was moved or
  // removed, or its path now names another folder or a link to one. False
  // where none is held.
  bool Moved() const;
  // Where the name in the folder held stands now: the folder's present
  // absolute path and the name; Path() where none is held; empty when no
  // path leads to the folder any more (removed, or moved out of reach).
  String Place() const;

  // Asked right before a commit's rename, its point of no return: false
  // abandons the file (the commit raises EAbort, the temporary file goes and
  // the target keeps its bytes). Empty: the commit goes on.
  std::function<bool()> Wanted;
  // The date (local time) a commit gives the file, set on it before its
  // rename: nothing put under the name afterwards takes it. Empty: the
  // file keeps the time it was written.
  std::optional<TDateTime> Modified;

 private:
  friend class TSafeFileWriter;
  // Takes Folder (-1: none) as the folder held and looks at the name in it.
  void Look(int Folder);
  String FPath, FName;
  int FFolder = -1;
  int FError = 0;
  bool FExisted = false;
};

class TSafeFileWriter {
 public:
  // Creates the temporary file (exclusively, mode 0600, locked:
  // CreateLockedFile) in the target's folder; raises EFCreateError when that
  // is impossible. Target (when it is TargetPath's, and outlives the writer)
  // gives the folder and the rules of the commit; a target whose folder was
  // not reached (Error()) raises EInOutError with that error.
  explicit TSafeFileWriter(const String& TargetPath, TSaveTarget* Target = nullptr);
  // Without a Commit the temporary file is removed and the target untouched.
  ~TSafeFileWriter();
  TSafeFileWriter(const TSafeFileWriter&) = delete;
  TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

  int Handle() const { return FHandle; }
  TStream& Stream();
  const String& TargetPath() const { return FTargetPath; }
  const String& TempPath() const { return FTempPath; }
  // A path that reaches the temporary file in the target's folder held,
  // whatever the folder's own path leads to by now, also for a program this
  // one starts (through /proc); TempPath() where no folder is held.
  String TempReach() const;

  // Flushes the content to disk, gives it the permissions of a plainly
  // created file (or of the file it replaces) and renames it onto the target.
  // Without replaceExisting, or with a target where nothing stood, an existing
  // file is left alone and the commit fails (EInOutError with EEXIST); a
  // read-only target (no write bit for its owner) is never replaced
  // (EInOutError with EACCES). Raises EWriteError (content not stored),
  // EInOutError (not renamed) or EAbort (the target's Wanted said no); after a
  // failure the temporary file is gone and the target is as it was. A second
  // Commit raises EInvalidOperation.
  void Commit(bool replaceExisting);

 private:
  void Discard();
  void Release();
  // The permissions the committed file gets; raises for a read-only target.
  mode_t CommitMode(bool Replace) const;
  // 0 or the errno value of the rename.
  int RenameIntoPlace(bool Replace) const;

  String FTargetPath;
  String FTempPath;
  TSaveTarget* FTarget = nullptr;
  // Where the names below are taken: the target's folder, or AT_FDCWD with
  // the paths.
  int FFolder;
  String FTargetName, FTempName;
  int FHandle = -1;
  // Holds the file's lock from its creation to its rename or removal.
  int FHold = -1;
  bool FDone = false;
  std::unique_ptr<THandleStream> FStream;
};

// For tests: calls right before a commit's rename, after its last check of
// the target, and right after it, where another program may act.
struct TSafeFileWriterSeams {
  std::function<void(const String& TargetPath)> BeforeRename;
  std::function<void(const String& TargetPath)> AfterRename;
};
extern TSafeFileWriterSeams SafeFileWriterSeams;

// For tests: a call between the look at a folder below a TSaveFolder and its
// opening, where another program may swap it.
struct TSaveFolderSeams {
  std::function<void(const String& Name)> BeforeOpen;
};
extern TSaveFolderSeams SaveFolderSeams;

// Creates Path exclusively (mode 0600, read and write) and returns its
// descriptor holding an flock, or -1 with errno set (EEXIST: the name is
// taken, draw another). A sweep never takes the file: where the file system
// keeps unnamed files the name appears already locked; elsewhere a name a
// sweep removed before the lock is seen once the lock is held, and answered
// as a name taken.
int CreateLockedFile(const String& Path);

// For tests: the unnamed route left out, and a call between the file's
// creation and its lock (on the unnamed route before the name exists).
struct TCreateLockedFileSeams {
  bool NamedOnly = false;
  std::function<void(const String& Path)> BeforeLock;
};
extern TCreateLockedFileSeams CreateLockedFileSeams;

// Writes n bytes as the whole content of path through a TSafeFileWriter.
void SaveBytesToFile(const String& path, const void* data, size_t n, bool replaceExisting = true);

// The name of the file a temporary name of TSafeFileWriter stands for
// (".x.png.<12 hex digits>.tmp" gives "x.png", cut as the writer cuts long
// names); empty for any other name.
String SafeWriterTarget(const String& TempName);

// Removes from Folder the plain files whose name Ours accepts, last changed
// before BeforeNs (nanoseconds since the epoch) and not locked: their maker
// holds an flock on each while it lives, so only a dead maker's files go.
// Returns how many went.
int32_t RemoveStaleFiles(const String& Folder, int64_t BeforeNs, const std::function<bool(const String& Name)>& Ours);

// Removes from Folder the temporary files a writer left behind when its
// process died: the files of the writer's naming whose target name Ours
// accepts, as RemoveStaleFiles does. The writer's file is locked from the
// moment it is there to be taken to its rename (CreateLockedFile), so a
// write under way in another process is never touched, however long it
// takes before its first byte.
int32_t RemoveStaleTempFiles(const String& Folder, int64_t BeforeNs,
                             const std::function<bool(const String& Target)>& Ours);
