// The checked selection over a fixture folder: entries kept minimal through
// checks and unchecks, states, prefix tests, and totals summed by the size
// threads, cross-checked with find.
#include "shell/selectionlist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "platform/rtl/patience_testing.h"
#include "platform/shellapi/shell_testing.h"
#include "shell/idlists.h"

using namespace shelltest;

namespace {

class SelectionList : public ::testing::Test {
 protected:
  // d/a.jpg, d/b.jpg, d/..notes, d/sub/c.jpg, d/sub/deep/e.jpg and d/loop, a
  // link back to d.
  SelectionList() : Root(NewDir("sel")), D(Root + "/d") {
    ForceDirectories(D + "/sub/deep");
    WriteFile(D + "/a.jpg", String(100, 'a'));
    WriteFile(D + "/b.jpg", String(200, 'b'));
    WriteFile(D + "/..notes", String(7, 'n'));
    WriteFile(D + "/sub/c.jpg", String(300, 'c'));
    WriteFile(D + "/sub/deep/e.jpg", String(50, 'e'));
    EXPECT_EQ(::symlink(D.c_str(), (D + "/loop").c_str()), 0);
    // Unchecked beside d, so that d is the highest folder to be whole.
    WriteFile(Root + "/other.txt", "o");
  }

  void Drain() { Drain(S); }
  static void Drain(TZavSelectionList& L) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangCeilingMs());
    while (L.RunningSizeThreads() > 0 && std::chrono::steady_clock::now() < deadline) TThread::CheckSynchronize(5);
    ASSERT_EQ(L.RunningSizeThreads(), 0);
  }

  // Bytes and files of the regular files below a folder, as find counts them.
  static std::pair<int64_t, int32_t> Find(const String& Folder) {
    std::istringstream out(RunCommand("find " + Quote(Folder) + " -type f -printf '%s\\n'"));
    int64_t bytes = 0, size = 0;
    int32_t files = 0;
    while (out >> size) {
      bytes += size;
      ++files;
    }
    return {bytes, files};
  }

  std::vector<String> Entries() { return Entries(S); }
  static std::vector<String> Entries(const TZavSelectionList& L) {
    std::vector<String> out;
    for (int32_t i = 0; i < L.Paths()->Count(); ++i) out.push_back(L.Paths()->Strings(i));
    std::sort(out.begin(), out.end());
    return out;
  }

  int32_t State(const String& Path) {
    bool via = false;
    return S.GetState(Path, via);
  }

  const String Root, D;
  TZavSelectionList S;
};

}  // namespace

TEST_F(SelectionList, CheckAFileThenItsFolderThenUncheckAndRecheckInside) {
  const auto whole = Find(D);
  ASSERT_EQ(whole, (std::pair<int64_t, int32_t>{657, 5}));

  S.AddPath(D + "/a.jpg");
  EXPECT_EQ(Entries(), (std::vector<String>{D + "/a.jpg"}));
  EXPECT_EQ(S.TotalBytes(), 100);
  EXPECT_EQ(S.FileCount(), 1);
  EXPECT_EQ(State(D), ZavCheckGrayed);

  // The folder takes the file's place: one entry, the folder's totals.
  S.AddPath(D);
  Drain();
  EXPECT_EQ(Entries(), (std::vector<String>{D + "/*"}));
  EXPECT_EQ(S.TotalBytes(), whole.first);
  EXPECT_EQ(S.FileCount(), whole.second);

  // Unchecking one file inside gives entries for everything beside it.
  S.RemovePath(D + "/sub/c.jpg");
  Drain();
  EXPECT_EQ(Entries(),
            (std::vector<String>{D + "/..notes", D + "/a.jpg", D + "/b.jpg", D + "/loop/*", D + "/sub/deep/*"}));
  EXPECT_EQ(S.TotalBytes(), whole.first - 300);
  EXPECT_EQ(S.FileCount(), whole.second - 1);

  // Checking it again through a control: its folder, and then d, are whole
  // again, so d's own entry comes back.
  LPITEMIDLIST file = IDListFromPath(nullptr, D + "/sub/c.jpg");
  LPITEMIDLIST ancestor = S.GetFullyCheckedAncestor(file);
  EXPECT_EQ(PathFromIDList(ancestor), D);
  S.AddIDList(ancestor);
  FreeIDList(ancestor);
  FreeIDList(file);
  Drain();
  EXPECT_EQ(Entries(), (std::vector<String>{D + "/*"}));
  EXPECT_EQ(S.TotalBytes(), whole.first);
  EXPECT_EQ(S.FileCount(), whole.second);
}

// A link counts nothing, checked on its own or met inside a checked folder,
// and unchecking takes back what checking counted: after each step the
// totals are those of the entries as find counts them (links not followed).
TEST_F(SelectionList, LinksCountAlikeWhenCheckedAndUnchecked) {
  const String T = Root + "/t", R = Root + "/r";
  ForceDirectories(T);
  ForceDirectories(R);
  WriteFile(T + "/f.jpg", String(100, 'f'));
  WriteFile(T + "/g.jpg", String(200, 'g'));
  WriteFile(R + "/a.jpg", String(10, 'a'));
  ASSERT_EQ(::symlink((T + "/f.jpg").c_str(), (Root + "/lf").c_str()), 0);
  ASSERT_EQ(::symlink(T.c_str(), (Root + "/L").c_str()), 0);
  ASSERT_EQ(::symlink(T.c_str(), (R + "/lk").c_str()), 0);
  struct TCase {
    const char* Name;
    String Check, Uncheck;
    std::vector<String> Left;
  };
  const TCase cases[] = {
      {"a link to a file", Root + "/lf", Root + "/lf", {}},
      {"a file in a linked folder", Root + "/L", Root + "/L/f.jpg", {Root + "/L/g.jpg"}},
      {"a file beyond a link in a folder", R, R + "/lk/f.jpg", {R + "/a.jpg", R + "/lk/g.jpg"}},
  };
  const auto expectEntriesTotals = [](const TZavSelectionList& L) {
    std::pair<int64_t, int32_t> sum{0, 0};
    for (String e : Entries(L)) {
      if (e.size() > 2 && e.compare(e.size() - 2, 2, "/*") == 0) e.resize(e.size() - 2);
      const auto found = Find(e);
      sum.first += found.first;
      sum.second += found.second;
    }
    EXPECT_EQ(L.TotalBytes(), sum.first);
    EXPECT_EQ(L.FileCount(), sum.second);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TZavSelectionList list;
    list.AddPath(c.Check);
    Drain(list);
    expectEntriesTotals(list);
    list.RemovePath(c.Uncheck);
    Drain(list);
    EXPECT_EQ(Entries(list), c.Left);
    expectEntriesTotals(list);
  }
}

TEST_F(SelectionList, StatesUsePrefixesNotSubstrings) {
  // "/x/d/a/b.jpg" checked must not gray "/d/a"; "/base" not "/based".
  ForceDirectories(Root + "/x/d/a");
  ForceDirectories(Root + "/d/a");
  ForceDirectories(Root + "/base");
  ForceDirectories(Root + "/based");
  WriteFile(Root + "/x/d/a/b.jpg", "x");
  WriteFile(Root + "/base/f.jpg", "x");
  S.AddPath(Root + "/x/d/a/b.jpg");
  S.AddPath(Root + "/base/");
  Drain();
  struct TCase {
    String Path;
    int32_t State;
    bool Via;
  };
  const TCase cases[] = {
      {Root + "/x/d/a/b.jpg", ZavCheckChecked, false},
      {Root + "/x/d", ZavCheckGrayed, false},
      {Root + "/d/a", ZavCheckUnchecked, false},
      {Root + "/base", ZavCheckChecked, false},
      {Root + "/base/f.jpg", ZavCheckChecked, true},
      {Root + "/based", ZavCheckUnchecked, false},
      {Root + "/X/d", ZavCheckNone, false},
      {Root + "/missing.jpg", ZavCheckNone, false},
      {"", ZavCheckNone, false},
  };
  for (const TCase& c : cases) {
    bool via = !c.Via;
    EXPECT_EQ(S.GetState(c.Path, via), c.State) << c.Path;
    EXPECT_EQ(via, c.Via) << c.Path;
  }
  // Unchecking the grayed folder removes what lies below it, and only that.
  S.RemovePath(Root + "/x");
  Drain();
  EXPECT_EQ(Entries(), (std::vector<String>{Root + "/base/*"}));
  EXPECT_EQ(S.FileCount(), 1);
  EXPECT_EQ(S.TotalBytes(), 1);
}

TEST_F(SelectionList, DestroyedWhileSizeThreadsRun) {
  for (int i = 0; i < 20; ++i) {
    const String folder = D + "/many" + std::to_string(i);
    ForceDirectories(folder);
    for (int k = 0; k < 50; ++k) WriteFile(folder + "/f" + std::to_string(k), "x");
  }
  auto list = std::make_unique<TZavSelectionList>();
  for (int i = 0; i < 20; ++i) list->AddPath(D + "/many" + std::to_string(i));
  EXPECT_GT(list->RunningSizeThreads(), 0);
  list.reset();
  // Nothing is left to run on this thread.
  EXPECT_FALSE(TThread::CheckSynchronize(0));
}
