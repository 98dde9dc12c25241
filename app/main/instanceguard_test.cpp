/*
 * Tests the single-instance guard against a lock file and socket in a temporary folder. A first
 * guard reports isFirst, and a later guard on the same folder reports isExit after sending a
 * request that the first guard's listener thread counts. The tests also cover a lock released by a
 * destroyed guard, stale files left by a dead process, a folder that cannot hold the lock, and the
 * private runtime folder used when XDG_RUNTIME_DIR is unset. The last test checks that a request
 * restores the minimised main window only after loading has finished.
 */
#include "app/main/instanceguard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/main/mainwindow_testing.h"
#include "platform/rtl/patience_testing.h"
#include "platform/rtl/tempdir_testing.h"

namespace {

// The listener runs on its own thread: wait, in real time, until it has
// taken Count requests (only a hang reaches the ceiling).
bool WaitForRequests(const TInstanceGuard& Guard, int32_t Count) {
  // The deadline is fixed once before the loop, and the loop yields instead of sleeping, so a
  // quick listener is noticed at once.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangCeilingMs());
  while (Guard.RequestsReceived() < Count && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  // The count is read again after the loop, so a request that lands right at the deadline still
  // counts as received.
  return Guard.RequestsReceived() >= Count;
}

TEST(InstanceGuard, SecondGuardSendsTheRequestAndExits) {
  TempDir dir("guard");
  TInstanceGuard first(kInstanceGuardName, dir.Path());
  ASSERT_EQ(first.Start(), TInstanceStart::isFirst);
  EXPECT_EQ(first.LockPath(), dir / "Corvane_Pictoval.lock");
  TInstanceGuard second(kInstanceGuardName, dir.Path());
  // The lock is still held by first, so second only passes the request on and tells its caller to
  // exit.
  EXPECT_EQ(second.Start(), TInstanceStart::isExit);
  EXPECT_TRUE(second.RequestSent());
  EXPECT_TRUE(WaitForRequests(first, 1));
  // Once the first has gone, the next start is the first again.
}

TEST(InstanceGuard, TheLockGoesWithTheFirstInstance) {
  TempDir dir("guard");
  {
    TInstanceGuard first(kInstanceGuardName, dir.Path());
    ASSERT_EQ(first.Start(), TInstanceStart::isFirst);
  }
  TInstanceGuard next(kInstanceGuardName, dir.Path());
  EXPECT_EQ(next.Start(), TInstanceStart::isFirst);
}

TEST(InstanceGuard, StaleFilesOfADeadInstanceDoNotBlock) {
  TempDir dir("guard");
  // What a killed process leaves: the lock file (its lock went with the
  // process) and a socket file nobody listens on.
  std::ofstream(dir / "Corvane_Pictoval.lock") << "4242\n";
  std::ofstream(dir / "Corvane_Pictoval.sock") << "";
  // A lock held by no one does not make the guard exit, so the stale lock file is taken over.
  TInstanceGuard first(kInstanceGuardName, dir.Path());
  ASSERT_EQ(first.Start(), TInstanceStart::isFirst);
  TInstanceGuard second(kInstanceGuardName, dir.Path());
  EXPECT_EQ(second.Start(), TInstanceStart::isExit);
  EXPECT_TRUE(second.RequestSent());
  // That second reaches first shows first listens again at the stale socket path instead of
  // failing on it.
  EXPECT_TRUE(WaitForRequests(first, 1));
}

TEST(InstanceGuard, ALockThatCannotBeTriedRunsWithoutTheGuard) {
  TempDir dir("guard");
  TInstanceGuard guard(kInstanceGuardName, dir / "missing/folder");
  // The lock file cannot be created in a folder that does not exist, so the guard reports
  // isNoGuard instead of failing the start.
  EXPECT_EQ(guard.Start(), TInstanceStart::isNoGuard);
}

TEST(InstanceGuard, WithoutXdgRuntimeDirAPrivateFolderIsUsed) {
  TempDir tmp("guardtmp");
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const String saved = old != nullptr ? old : "";
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", tmp.Path().c_str(), 1);
  const String folder = InstanceRuntimeFolder();
  // The variable is put back before any assertion, so a failing check cannot leave it unset for
  // later tests.
  if (!saved.empty()) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  ASSERT_FALSE(folder.empty());
  // rfind from position 0 is a prefix test: the folder must lie inside TMPDIR.
  EXPECT_EQ(folder.rfind(tmp.Path(), 0), 0u) << folder;
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // Only the owner may read, write or enter the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

class MainWindowRestore : public TMainWindowTest {};

TEST_F(MainWindowRestore, RequestRestoresTheWindowOnlyOnceLoaded) {
  TempDir dir("guard");
  TInstanceGuard first(kInstanceGuardName, dir.Path());
  ASSERT_EQ(first.Start(), TInstanceStart::isFirst);
  Boot(false);
  // The guard raises this window when a request comes in, so it is minimised first to make a
  // restore visible.
  first.SetTargetWindow(Form->Handle());
  ShowWindow(Form->Handle(), SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(Form->Handle()));

  TInstanceGuard early(kInstanceGuardName, dir.Path());
  EXPECT_EQ(early.Start(), TInstanceStart::isExit);
  ASSERT_TRUE(WaitForRequests(first, 1));
  // The request is handled on the window's message queue, so messages are pumped before the window
  // is checked.
  Pump();
  EXPECT_TRUE(IsIconic(Form->Handle())) << "a request during loading is ignored";

  Load();
  ASSERT_TRUE(Form->IsLoaded());
  TInstanceGuard late(kInstanceGuardName, dir.Path());
  EXPECT_EQ(late.Start(), TInstanceStart::isExit);
  ASSERT_TRUE(WaitForRequests(first, 2));
  Pump();
  EXPECT_FALSE(IsIconic(Form->Handle()));
  EXPECT_EQ(GetForegroundWindow(), Form->Handle());
  // The target is cleared before the guard and the window are torn down, so no late request can
  // act on the window.
  first.SetTargetWindow(nullptr);
}

}  // namespace
