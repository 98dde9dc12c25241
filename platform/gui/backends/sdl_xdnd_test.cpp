// The file list another program's drag brings (text/uri-list, RFC 2483):
// what the SDL backend's XDND target makes of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/gui/backends/sdl_x11.h"

namespace {

using TFiles = std::vector<std::string>;

std::string HostName() {
  char host[256] = "";
  EXPECT_EQ(gethostname(host, sizeof host - 1), 0);
  return host;
}

// Local absolute paths are taken, decoded; a zero in a decoded path would
// split the name or cut it back to its folder, so such a URI is left out.
// Whether a file exists is not the list's concern: the drop target answers
// for it. What is left out is named, the first of it, with why, so that a
// drop that brings nothing can say so.
TEST(SdlXdnd, AUriListGivesItsLocalFiles) {
  const std::string host = HostName();
  using W = TXdndFiles;
  const struct {
    const char* Name;
    std::string List;
    TFiles Files;
    W::TWhy Why;
    std::string Item;
  } cases[] = {
      {"escapes decoded", "file:///home/u/a%20b.jpg\r\n", {"/home/u/a b.jpg"}, W::NothingLeftOut, ""},
      {"a zero inside a name",
       "file:///home/u/a.jpg%00/home/u/b.jpg\r\n",
       {},
       W::ZeroInName,
       "file:///home/u/a.jpg%00/home/u/b.jpg"},
      {"a zero that would leave the folder",
       "file:///home/u/drop/%00evil.jpg\r\nfile:///home/u/c.jpg\r\n",
       {"/home/u/c.jpg"},
       W::ZeroInName,
       "file:///home/u/drop/%00evil.jpg"},
      {"a newline in a name", "file:///home/u/two%0Alines.jpg\r\n", {"/home/u/two\nlines.jpg"}, W::NothingLeftOut, ""},
      {"non-ASCII, escaped and raw",
       "file:///home/u/d%C3%A9j%C3%A0%25.png\nfile:///home/u/caf\xc3\xa9.png\n",
       {"/home/u/d\xc3\xa9j\xc3\xa0%.png", "/home/u/caf\xc3\xa9.png"},
       W::NothingLeftOut,
       ""},
      {"this host, localhost, no host",
       "file://" + host + "/home/u/folder\r\nfile://localhost/x.jpg\r\nfile:///y.jpg\r\n",
       {"/home/u/folder", "/x.jpg", "/y.jpg"},
       W::NothingLeftOut,
       ""},
      {"another host",
       "file://elsewhere.example/home/u/remote.jpg\r\n",
       {},
       W::OtherHost,
       "file://elsewhere.example/home/u/remote.jpg"},
      {"a host without a path", "file://" + host + "\r\n", {}, W::NotAbsolute, "file://" + host},
      {"relative paths", "file:pictures/a.jpg\r\nfile:./b.jpg\r\n", {}, W::NotAbsolute, "file:pictures/a.jpg"},
      {"other schemes, the first named",
       "https://example.org/picture.jpg\r\nsmb://server/share/a.jpg\r\n/home/u/bare.jpg\r\n",
       {},
       W::NotAFile,
       "https://example.org/picture.jpg"},
      {"the short form", "file:/home/u/short%2Fform\n", {"/home/u/short/form"}, W::NothingLeftOut, ""},
      {"a missing file", "file:///no/such/folder/x.jpg\r\n", {"/no/such/folder/x.jpg"}, W::NothingLeftOut, ""},
      {"comments, blank lines, a last line without an end",
       "# dragged from a file manager\r\n\r\nfile:///home/u/last%zz",
       {"/home/u/last%zz"},
       W::NothingLeftOut,
       ""},
      {"an empty list", "", {}, W::NothingLeftOut, ""},
      {"text that is no list", "text that is no list", {}, W::NotAFile, "text that is no list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TXdndFiles got = TSdlX11Dnd::FilesOfUriList(c.List);
    EXPECT_EQ(got.Files, c.Files);
    EXPECT_EQ(got.Why, c.Why);
    EXPECT_EQ(got.Item, c.Item);
  }
}

// Every item left out is counted, and the first is placed among the files
// (how many came before it), so that the target can name the first item it
// does not take in the list's own order.
TEST(SdlXdnd, TheItemsLeftOutAreCountedAndTheFirstPlaced) {
  const struct {
    const char* Name;
    std::string List;
    size_t Files;
    uint32_t Before, Count;
  } cases[] = {
      {"after a file, among others",
       "file:///a.jpg\r\nfile://far/b.jpg\r\nfile:///c.jpg\r\nhttps://x.org/d.jpg\r\nfile:///e%00.jpg\r\n", 2, 1, 3},
      {"first of all", "file:no/path.jpg\r\nfile:///a.jpg\r\n", 1, 0, 1},
      {"after every file", "file:///a.jpg\r\nfile:///b.jpg\r\nfile:c.jpg", 2, 2, 1},
      {"nothing left out", "file:///a.jpg\r\n", 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TXdndFiles got = TSdlX11Dnd::FilesOfUriList(c.List);
    EXPECT_EQ(got.Files.size(), c.Files);
    EXPECT_EQ(got.Before, c.Before);
    EXPECT_EQ(got.Count, c.Count);
  }
}

// No more files than a file list gives its readers: a list of one more is
// refused whole, never cut to a part the target would take for the drop.
TEST(SdlXdnd, AListPastTheLimitBringsNoFile) {
  std::string list;
  for (size_t i = 0; i < TSdlX11Dnd::kMaxFiles; ++i) list += "file:///p/" + std::to_string(i) + ".jpg\r\n";
  const TXdndFiles whole = TSdlX11Dnd::FilesOfUriList(list);
  ASSERT_EQ(whole.Files.size(), TSdlX11Dnd::kMaxFiles);
  EXPECT_EQ(whole.Files.back(), "/p/" + std::to_string(TSdlX11Dnd::kMaxFiles - 1) + ".jpg");
  EXPECT_EQ(whole.Why, TXdndFiles::NothingLeftOut);
  const TXdndFiles more = TSdlX11Dnd::FilesOfUriList(list + "file:///p/one%20more.jpg\r\n");
  EXPECT_TRUE(more.Files.empty());
  EXPECT_EQ(more.Why, TXdndFiles::TooManyNames);
}

}  // namespace
