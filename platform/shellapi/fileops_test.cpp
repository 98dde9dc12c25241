/*
 * Tests the shell's file operations on real folders: renames through IShellFolder::SetNameOf,
 * copy, cut and paste through context-menu verbs and the clipboard, and copies and moves through
 * SHFileOperation. The helpers in the anonymous namespace build what each test drives. List reads
 * a folder's names, Op runs one operation, and ItemMenu and BackgroundMenu get the menus whose
 * verbs a test invokes. TFaultHook makes a named step such as "rename" or "write" fail with a
 * chosen errno. Each test checks its outcome afterwards by listing and reading the files on disk,
 * not only by the returned codes.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/gui/headless.h"
#include "platform/gui/win_clipboard.h"
#include "platform/rtl/scopeguard.h"
#include "platform/shellapi/shell_testing.h"
#include "platform/shellapi/shellapi.h"

using namespace shelltest;

namespace {

// Skips "." and ".." and sorts the names so comparisons do not depend on readdir order; a folder
// that cannot be opened yields an empty list.
std::vector<String> List(const String& dir) {
  std::vector<String> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (struct dirent* e = ::readdir(d))
      if (String(e->d_name) != "." && String(e->d_name) != "..") out.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// FOF_NOCONFIRMATION keeps the operation from asking anything; the tests take the returned 0 as
// success and compare failures with Win32 error codes such as ERROR_DISK_FULL.
int32_t Op(uint32_t func, std::vector<String> from, const String& to) {
  SHFILEOPSTRUCT op;
  op.wFunc = func;
  op.pFrom = std::move(from);
  op.pTo = {to};
  op.fFlags = FOF_NOCONFIRMATION;
  return SHFileOperation(&op);
}

// Installs the hook for the lifetime of the object and clears it with nullptr when it goes, so a
// block around one operation limits the injected faults to it. The hook gets the step name and a
// path; a nonzero answer is the errno that step fails with, and 0 lets it run.
struct TFaultHook {
  explicit TFaultHook(std::function<int(const char*, const String&)> f) { SetFileOperationFaultHook(std::move(f)); }
  ~TFaultHook() { SetFileOperationFaultHook(nullptr); }
};

HRESULT Invoke(IContextMenu* m, const char* verb, uint32_t mask = 0) {
  CMINVOKECOMMANDINFO ci;
  ci.lpVerb = verb;
  ci.fMask = mask;
  return m->InvokeCommand(&ci);
}

// Yields a null pointer when the path does not parse or GetUIObjectOf fails, which callers assert
// against.
ComPtr<IContextMenu> ItemMenu(const String& path) {
  TFolderItem fi = FolderItem(path);
  ComPtr<IContextMenu> m;
  PCUITEMID_CHILD items[] = {fi.Child.P};
  if (fi.Folder)
    fi.Folder->GetUIObjectOf(nullptr, 1, items, IID_IContextMenu, nullptr,
                             reinterpret_cast<void**>(m.ReleaseAndGetAddressOf()));
  return m;
}

// CreateViewObject gives the folder's background menu, whose verbs act on the folder itself, such
// as pasting into it.
ComPtr<IContextMenu> BackgroundMenu(const String& dir) {
  TPidl p = Parse(dir);
  ComPtr<IShellFolder> f = Bind(p.P);
  ComPtr<IContextMenu> m;
  if (f) f->CreateViewObject(nullptr, IID_IContextMenu, reinterpret_cast<void**>(m.ReleaseAndGetAddressOf()));
  return m;
}

}  // namespace

TEST(ShellFileOps, RenameRefusesTakenAndBadNamesAndHandlesCase) {
  const String dir = NewDir("rename");
  WriteFile(dir + "/a.txt", "A");
  WriteFile(dir + "/b.txt", "B");
  WriteFile(dir + "/Case.txt", "C");
  ForceDirectories(dir + "/d");
  struct TCase {
    String From, To;
    HRESULT Result;
  };
  const HRESULT bad = HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  // Cases run in order against one folder, so each sees the changes of those before it. The first
  // fails because b.txt exists, which leaves a.txt in place for the bad names. The embedded-NUL
  // name is built with an explicit length of 3 so the NUL stays inside the string.
  const std::vector<TCase> cases = {
      {"a.txt", "b.txt", HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)},
      {"a.txt", "", bad},
      {"a.txt", ".", bad},
      {"a.txt", "..", bad},
      {"a.txt", "a/b", bad},
      {"a.txt", String("a\0b", 3), bad},
      {"Case.txt", "case.txt", S_OK},
      {"a.txt", "c.txt", S_OK},
      {"d", "e", S_OK},
  };
  for (const TCase& c : cases) {
    // Parsed anew for every case because earlier renames change what is in the folder.
    TFolderItem fi = FolderItem(dir + "/" + c.From);
    ASSERT_TRUE(fi.Folder) << c.From;
    PITEMID_CHILD fresh = nullptr;
    EXPECT_EQ(fi.Folder->SetNameOf(nullptr, fi.Child.P, c.To, SHGDN_INFOLDER, &fresh), c.Result) << c.To;
    if (c.Result == S_OK) {
      ASSERT_TRUE(fresh);
      // The new child's parsing name must be exactly the requested name, case included.
      EXPECT_EQ(NameOf(fi.Folder.Get(), fresh, SHGDN_INFOLDER | SHGDN_FORPARSING), c.To);
    }
    ILFree(fresh);
  }
  // Byte order puts "c.txt" before "case.txt". Case.txt became case.txt, a.txt became c.txt and
  // the folder d became e.
  EXPECT_EQ(List(dir), (std::vector<String>{"b.txt", "c.txt", "case.txt", "e"}));
  EXPECT_EQ(ReadFile(dir + "/b.txt"), "B");
  EXPECT_EQ(ReadFile(dir + "/c.txt"), "A");
  EXPECT_EQ(ReadFile(dir + "/case.txt"), "C");
}

// A folder that takes no changes keeps the file under its old name, and the
// answer says why (no permission, a read-only file system, a folder that
// refuses changes), never that the file is missing.
TEST(ShellFileOps, RenameRefusedByItsFolderSaysWhy) {
  const String dir = NewDir("refused");
  WriteFile(dir + "/a.txt", "A");
  const HRESULT denied = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  struct TCase {
    const char* Name;
    int Injected;  // errno of the rename; 0: the folder itself refuses
    HRESULT Result;
  };
  const TCase cases[] = {
      {"no write permission", 0, denied},
      {"immutable folder", 0, denied},
      {"refused by the file system", EPERM, denied},
      {"no access", EACCES, denied},
      {"read-only file system", EROFS, HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Only this case drops the folder's write bits. The ScopeExit restores 0755 after every
    // iteration, so later cases and the folder's removal can still write.
    const bool modeRefuses = String(c.Name) == "no write permission";
    if (modeRefuses) ::chmod(dir.c_str(), 0555);
    auto restore = ScopeExit([&] { ::chmod(dir.c_str(), 0755); });
    std::unique_ptr<TImmutableFolder> immutable;
    if (String(c.Name) == "immutable folder") {
      immutable = std::make_unique<TImmutableFolder>(dir);
      // The case is skipped, not failed, when the immutable attribute cannot be set here.
      if (!immutable->Set()) continue;  // this file system or process cannot set it
    }
    // Only the rename step gets the injected errno. With 0 the rename runs as usual, and the
    // refusal must come from the mode or the immutable attribute.
    TFaultHook hook([&](const char* step, const String&) { return String(step) == "rename" ? c.Injected : 0; });
    // The mode and the immutable attribute are read before any change.
    EXPECT_EQ(PathChangeRefusal(dir), modeRefuses || immutable ? ERROR_ACCESS_DENIED : ERROR_SUCCESS);
    TFolderItem fi = FolderItem(dir + "/a.txt");
    ASSERT_TRUE(fi.Folder);
    PITEMID_CHILD fresh = nullptr;
    EXPECT_EQ(fi.Folder->SetNameOf(nullptr, fi.Child.P, "b.txt", SHGDN_INFOLDER, &fresh), c.Result);
    EXPECT_EQ(fresh, nullptr);
    EXPECT_EQ(List(dir), std::vector<String>{"a.txt"});
  }
  // A path that does not exist is reported as not found, not as refused.
  EXPECT_EQ(PathChangeRefusal(dir + "/gone"), ERROR_PATH_NOT_FOUND);
}

TEST(ShellFileOps, PasteKeepsBothUnderAFreeNameAndCopiesInPlace) {
  THeadlessSession session;
  const String src = NewDir("src"), dst = NewDir("dst");
  WriteFile(src + "/a.jpg", "source");
  WriteFile(dst + "/a.jpg", "target");
  ComPtr<IContextMenu> item = ItemMenu(src + "/a.jpg");
  ASSERT_TRUE(item);
  ASSERT_EQ(Invoke(item.Get(), "copy"), S_OK);
  ComPtr<IContextMenu> bg = BackgroundMenu(dst);
  ASSERT_TRUE(bg);
  // Two pastes into a folder that already holds a.jpg give "a (2).jpg" and then "a (3).jpg", and
  // the existing file keeps its content.
  ASSERT_EQ(Invoke(bg.Get(), "paste"), S_OK);
  ASSERT_EQ(Invoke(bg.Get(), "Paste"), S_OK);  // verbs match ignoring case
  EXPECT_EQ(List(dst), (std::vector<String>{"a (2).jpg", "a (3).jpg", "a.jpg"}));
  EXPECT_EQ(ReadFile(dst + "/a.jpg"), "target");
  EXPECT_EQ(ReadFile(dst + "/a (2).jpg"), "source");
  EXPECT_EQ(List(src), (std::vector<String>{"a.jpg"}));
  // A copy into its own folder, and of a name without an extension.
  WriteFile(src + "/noext", "n");
  // Copies into the source folder itself; a name without an extension gets the suffix at its end,
  // "noext (2)".
  EXPECT_EQ(Op(FO_COPY, {src + "/a.jpg", src + "/noext"}, src), 0);
  EXPECT_EQ(List(src), (std::vector<String>{"a (2).jpg", "a.jpg", "noext", "noext (2)"}));
  // Mode and time come along; set-id bits do not.
  ::chmod((src + "/noext").c_str(), 04751);
  // Access and modification time are both set to 1000000000 seconds, and the copy's mtime must
  // match.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, (src + "/noext").c_str(), times, 0);
  ASSERT_EQ(Op(FO_COPY, {src + "/noext"}, dst), 0);
  struct stat st;
  ASSERT_EQ(::stat((dst + "/noext").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  // A folder into itself or below it is refused.
  ForceDirectories(src + "/f/g");
  // Copying f into its own subfolder g and moving f onto itself must both fail, and nothing may
  // appear in g.
  EXPECT_NE(Op(FO_COPY, {src + "/f"}, src + "/f/g"), 0);
  EXPECT_NE(Op(FO_MOVE, {src + "/f"}, src + "/f"), 0);
  EXPECT_EQ(List(src + "/f/g"), std::vector<String>{});
}

TEST(ShellFileOps, MovesKeepInodesAndCrossDevicesOnlyAfterACompleteCopy) {
  const String src = NewDir("mvsrc"), dst = NewDir("mvdst");
  WriteFile(src + "/one.txt", "1");
  struct stat before, after;
  ::stat((src + "/one.txt").c_str(), &before);
  // On one device the move is a rename, so the inode number stays the same.
  ASSERT_EQ(Op(FO_MOVE, {src + "/one.txt"}, dst), 0);
  ASSERT_EQ(::stat((dst + "/one.txt").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_FALSE(Exists(src + "/one.txt"));

  // An injected EXDEV: the tree is copied, then the source removed.
  ForceDirectories(src + "/tree/deep");
  WriteFile(src + "/tree/x.txt", "x");
  WriteFile(src + "/tree/deep/y.txt", "y");
  ::symlink("deep/y.txt", (src + "/tree/ylink").c_str());
  {
    std::atomic<int> renames{0};
    // Only the first rename fails with EXDEV, which is the move of the whole tree. The counter
    // lets later renames through, so the fallback copies the tree and then removes the source.
    TFaultHook hook(
        [&](const char* step, const String&) { return String(step) == "rename" && renames++ == 0 ? EXDEV : 0; });
    ASSERT_EQ(Op(FO_MOVE, {src + "/tree"}, dst), 0);
  }
  EXPECT_FALSE(Exists(src + "/tree"));
  EXPECT_EQ(ReadFile(dst + "/tree/deep/y.txt"), "y");
  // Reading through ylink reaches y.txt in the copy, and lstat below shows it arrived as a link,
  // not as a copy of the file.
  EXPECT_EQ(ReadFile(dst + "/tree/ylink"), "y");
  struct stat lst;
  ASSERT_EQ(::lstat((dst + "/tree/ylink").c_str(), &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));

  // EXDEV followed by a full disk: nothing of the source is lost, nothing of
  // ours is left.
  ForceDirectories(src + "/full");
  // Four files f0 to f3 of 1000 bytes each, filled with 'a' to 'd', so a later check can tell them
  // apart.
  for (int i = 0; i < 4; ++i) WriteFile(src + "/full/f" + std::to_string(i), String(1000, 'a' + char(i)));
  {
    std::atomic<int> renames{0}, writes{0};
    TFaultHook hook([&](const char* step, const String&) {
      if (String(step) == "rename" && renames++ == 0) return EXDEV;
      // EXDEV forces a copy, and the sixth write of that copy fails with ENOSPC partway through.
      if (String(step) == "write" && ++writes == 6) return ENOSPC;
      return 0;
    });
    EXPECT_EQ(Op(FO_MOVE, {src + "/full"}, dst), int32_t(ERROR_DISK_FULL));
  }
  // After the failure the source must be whole, the target folder absent and no entry named with
  // ".pv-copy-" left behind.
  EXPECT_EQ(List(src + "/full").size(), 4u);
  EXPECT_EQ(ReadFile(src + "/full/f3"), String(1000, 'd'));
  EXPECT_FALSE(Exists(dst + "/full"));
  for (const String& n : List(dst)) EXPECT_EQ(n.find(".pv-copy-"), String::npos) << n;
}

TEST(ShellFileOps, LinkLoopsStayLinksAndAFullDiskLeavesNoTemporaryFiles) {
  const String src = NewDir("loop"), dst = NewDir("loopdst");
  ForceDirectories(src + "/loop");
  WriteFile(src + "/loop/file.txt", "f");
  ::symlink(".", (src + "/loop/self").c_str());
  ::symlink("..", (src + "/loop/up").c_str());
  ASSERT_EQ(Op(FO_COPY, {src + "/loop"}, dst), 0);
  struct stat st;
  ASSERT_EQ(::lstat((dst + "/loop/self").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(List(dst + "/loop"), (std::vector<String>{"file.txt", "self", "up"}));
  {
    // Every write fails, so nothing of big.bin can be completed in the target.
    TFaultHook hook([](const char* step, const String&) { return String(step) == "write" ? ENOSPC : 0; });
    WriteFile(src + "/big.bin", String(100000, 'b'));
    EXPECT_EQ(Op(FO_COPY, {src + "/big.bin"}, dst), int32_t(ERROR_DISK_FULL));
  }
  // Only the earlier copied folder remains; no partial or temporary file of big.bin is left.
  EXPECT_EQ(List(dst), (std::vector<String>{"loop"}));
  EXPECT_EQ(ReadFile(src + "/big.bin").size(), 100000u);
}

TEST(ShellFileOps, NonUtf8NameSurvivesCutAndPaste) {
  THeadlessSession session;
  const String src = NewDir("cut"), dst = NewDir("cutdst");
  // A name whose bytes are not valid UTF-8.
  const String name = "\xE9t\xE9 \x80.jpg";
  WriteFile(src + "/" + name, "raw");
  WriteFile(src + "/plain.jpg", "p");
  TFolderItem a = FolderItem(src + "/" + name), b = FolderItem(src + "/plain.jpg");
  ComPtr<IContextMenu> m;
  // Both items in one menu, so a single cut puts both on the clipboard.
  PCUITEMID_CHILD items[] = {a.Child.P, b.Child.P};
  ASSERT_EQ(a.Folder->GetUIObjectOf(nullptr, 2, items, IID_IContextMenu, nullptr,
                                    reinterpret_cast<void**>(m.ReleaseAndGetAddressOf())),
            S_OK);
  ASSERT_EQ(Invoke(m.Get(), "cut"), S_OK);
  // The list went 8-bit with the bytes as they are.
  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL h = GetClipboardData(CF_HDROP);
  ASSERT_TRUE(h);
  DROPFILES head;
  std::memcpy(&head, GlobalLock(h), sizeof head);
  GlobalUnlock(h);
  // fWide is 0 because one path is not valid UTF-8, so the list holds 8-bit names with their bytes
  // unchanged.
  EXPECT_EQ(head.fWide, 0);
  HGLOBAL e = GetClipboardData(RegisterClipboardFormat(CFSTR_PREFERREDDROPEFFECT));
  ASSERT_TRUE(e);
  uint32_t effect = 0;
  std::memcpy(&effect, GlobalLock(e), 4);
  GlobalUnlock(e);
  // A cut states DROPEFFECT_MOVE as the preferred effect, which makes the paste a move.
  EXPECT_EQ(effect, DROPEFFECT_MOVE);
  HGLOBAL t = GetClipboardData(CF_TEXT);
  ASSERT_TRUE(t);
  // The text form lists each path followed by a newline, in the order the items were given.
  EXPECT_EQ(String(static_cast<const char*>(GlobalLock(t))), src + "/" + name + "\n" + src + "/plain.jpg\n");
  GlobalUnlock(t);
  CloseClipboard();
  ComPtr<IContextMenu> bg = BackgroundMenu(dst);
  // DropListWalks counts reads of the drop list; the paste must read it exactly once.
  const uint64_t walks = DropListWalks();
  ASSERT_EQ(Invoke(bg.Get(), "paste"), S_OK);
  EXPECT_EQ(DropListWalks() - walks, 1u) << "the list read once";
  EXPECT_EQ(List(dst), (std::vector<String>{"plain.jpg", name}));
  EXPECT_EQ(ReadFile(dst + "/" + name), "raw");
  // The move empties the source folder.
  EXPECT_EQ(List(src), std::vector<String>{});
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));  // a move empties the clipboard
}
