// The file list another program's drag brings (text/uri-list, RFC 2483):
// what the SDL backend's XDND target makes of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/gui/backends/sdl_x11.h"

namespace {

using TFiles = std::vector<std::string>;

TEST(SdlXdnd, AUriListGivesItsLocalFiles) {
  char host[256] = "";
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::string list =
      "# dragged from a file manager\r\n"
      "file:///home/u/a%20b.jpg\r\n"
      "file://localhost/home/u/d%C3%A9j%C3%A0%25.png\r\n"
      "file://" +
      std::string(host) +
      "/home/u/folder\r\n"
      "file://elsewhere.example/home/u/remote.jpg\r\n"
      "https://example.org/picture.jpg\r\n"
      "file:/home/u/short%2Fform\n"
      "\r\n"
      "file:///home/u/last%zz";
  EXPECT_EQ(TSdlX11Dnd::FilesOfUriList(list), (TFiles{"/home/u/a b.jpg", "/home/u/d\xc3\xa9j\xc3\xa0%.png",
                                                      "/home/u/folder", "/home/u/short/form", "/home/u/last%zz"}));
  EXPECT_TRUE(TSdlX11Dnd::FilesOfUriList("").empty());
  EXPECT_TRUE(TSdlX11Dnd::FilesOfUriList("text that is no list").empty());
}

}  // namespace
