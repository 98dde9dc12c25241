// The clipboard's mirror hook, which the SDL2 backend uses to share text with
// the desktop: what is published when, and how newer desktop text replaces
// the clipboard's content.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/win_clipboard.h"
#include "platform/gui/windows.h"
#include "platform/rtl/globalmem.h"

namespace {

HGLOBAL Block(const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GHND, size);
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

String TextOf(uint32_t format) {
  HGLOBAL h = GetClipboardData(format);
  if (!h) return "<none>";
  String s;
  const char* p = static_cast<const char*>(GlobalLock(h));
  if (format == CF_UNICODETEXT)
    for (size_t i = 0; p[i] || p[i + 1]; i += 2) s += char(p[i]);  // ASCII in the tests
  else
    s = p;
  GlobalUnlock(h);
  return s;
}

class GuiClipboardMirror : public ::testing::Test {
 protected:
  GuiClipboardMirror() {
    SetClipboardMirror(TClipboardMirror{[this](const String& t) { Published.push_back(t); },
                                        [this](String& t) {
                                          ++Asked;
                                          if (Desktop.empty()) return false;
                                          t = Desktop;
                                          Desktop.clear();
                                          return true;
                                        }});
  }
  ~GuiClipboardMirror() override { SetClipboardMirror(TClipboardMirror{}); }

  THeadlessSession Session;
  std::vector<String> Published;
  String Desktop;  // newer desktop text, taken once
  int Asked = 0;
};

TEST_F(GuiClipboardMirror, TextIsPublishedWhenTheClipboardCloses) {
  const char16_t wide[] = u"wide text";
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, Block(wide, sizeof wide));
  const uint32_t other = RegisterClipboardFormat("Private bytes");
  SetClipboardData(other, Block("xy", 2));
  EXPECT_TRUE(Published.empty()) << "published before the clipboard closed";
  CloseClipboard();
  EXPECT_EQ(Published, (std::vector<String>{"wide text"}));

  // Only other formats: the desktop's text is cleared, as another program
  // taking the clipboard would clear it.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(other, Block("xy", 2));
  CloseClipboard();
  EXPECT_EQ(Published.back(), "");

  // Reading publishes nothing.
  const size_t before = Published.size();
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(TextOf(CF_TEXT), "<none>");
  CloseClipboard();
  EXPECT_EQ(Published.size(), before);
}

TEST_F(GuiClipboardMirror, NewerDesktopTextReplacesTheContent) {
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "MirrorOwner";
  RegisterClass(wc);
  HWND owner = CreateWindowEx(0, "MirrorOwner", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, Block("ours", 5));
  SetClipboardData(RegisterClipboardFormat("Private bytes"), Block("xy", 2));
  CloseClipboard();
  ASSERT_EQ(GetClipboardOwner(), owner);

  Desktop = "theirs";
  EXPECT_EQ(CountClipboardFormats(), 2) << "CF_TEXT and the CF_UNICODETEXT made from it";
  EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormat("Private bytes")));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(TextOf(CF_TEXT), "theirs");
  EXPECT_EQ(TextOf(CF_UNICODETEXT), "theirs");
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  CloseClipboard();
  EXPECT_EQ(Published, (std::vector<String>{"ours"})) << "taking the desktop's text publishes nothing";

  // An opening asks the desktop once, at its first read, however often the
  // program reads while it holds the clipboard open.
  ASSERT_TRUE(OpenClipboard(nullptr));
  const int asked = Asked;
  Desktop = "later";
  EXPECT_EQ(Asked, asked) << "opening asks nothing yet";
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  Desktop = "latest";
  EXPECT_EQ(TextOf(CF_TEXT), "later");
  EXPECT_EQ(Asked, asked + 1);
  CloseClipboard();

  // A copy empties the clipboard first and asks nothing.
  Desktop.clear();
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, Block("mine", 5));
  CloseClipboard();
  EXPECT_EQ(Asked, asked + 1);
  EXPECT_EQ(Published.back(), "mine");
}

// A hold makes one action of several reads, closed and open, as a paste of
// files makes: the desktop is asked at the first and then not until the
// hold ends; a hold nested inside changes nothing.
TEST_F(GuiClipboardMirror, AHoldAsksTheDesktopOnceForItsWholeAction) {
  const auto paste = [] {
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    {
      TClipboardReadHold inner;
      EXPECT_EQ(TextOf(CF_TEXT), "theirs");
    }
    CloseClipboard();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(TextOf(CF_TEXT), "theirs");
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  };
  Desktop = "theirs";
  {
    TClipboardReadHold hold;
    paste();
    EXPECT_EQ(Asked, 1);
  }
  // Ended, each closed question and each opening asks again.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(Asked, 2);
  ASSERT_TRUE(OpenClipboard(nullptr));
  {
    // Begun inside an opening, the hold shares what the opening asked.
    EXPECT_EQ(TextOf(CF_TEXT), "theirs");
    TClipboardReadHold hold;
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  }
  EXPECT_EQ(Asked, 3);
}

// Another program copied something that is no text: the program's own
// text is gone, so nothing old is pasted, and its next copy is published.
TEST_F(GuiClipboardMirror, DesktopWithoutTextEmptiesTheContent) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, Block("ours", 5));
  CloseClipboard();
  bool noText = true;
  SetClipboardMirror(TClipboardMirror{[this](const String& t) { Published.push_back(t); },
                                      [&noText](String& t) {
                                        t.clear();
                                        return std::exchange(noText, false);
                                      }});
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(CountClipboardFormats(), 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(TextOf(CF_TEXT), "<none>");
  EmptyClipboard();
  SetClipboardData(CF_TEXT, Block("again", 6));
  CloseClipboard();
  EXPECT_EQ(Published, (std::vector<String>{"ours", "again"}));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
}

}  // namespace
