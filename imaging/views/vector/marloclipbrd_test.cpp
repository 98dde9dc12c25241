#include "imaging/views/vector/marloclipbrd.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/gui/win_clipboard.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/vcl_testing.h"

namespace {

class MarloClipboardTest : public TVclTest {};

// Puts UTF-8 text and, when Wide is given, a UTF-16 block beside it.
void Put(const String& Text, const WideString* Wide) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL t = GlobalAlloc(GMEM_MOVEABLE, Text.size() + 1);
  std::memcpy(GlobalLock(t), Text.c_str(), Text.size() + 1);
  GlobalUnlock(t);
  SetClipboardData(CF_TEXT, t);
  if (Wide != nullptr) {
    const size_t bytes = (Wide->size() + 1) * sizeof(char16_t);
    HGLOBAL w = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(w), Wide->c_str(), bytes);
    GlobalUnlock(w);
    SetClipboardData(CF_UNICODETEXT, w);
  }
  CloseClipboard();
}

TEST_F(MarloClipboardTest, GetWideTextFallsBackToPlainText) {
  Put("caf\xC3\xA9", nullptr);  // only CF_TEXT
  EXPECT_EQ(MarloClipboard()->GetWideText(), u"caf\u00E9");
  const WideString empty;
  Put("plain", &empty);  // an empty CF_UNICODETEXT beside it
  EXPECT_EQ(MarloClipboard()->GetWideText(), u"plain");
  const WideString wide = u"wide \u65E5";
  Put("narrow", &wide);
  EXPECT_EQ(MarloClipboard()->GetWideText(), wide);
  EXPECT_EQ(MarloClipboard()->OpenCount(), 0);
}

TEST_F(MarloClipboardTest, SetWideTextStoresBothFormats) {
  ASSERT_EQ(MarloClipboard(), MarloClipboard());
  MarloClipboard()->SetWideText(u"\u00E9t\u00E9 \u20AC");
  EXPECT_EQ(MarloClipboard()->OpenCount(), 0);
  EXPECT_EQ(MarloClipboard()->AsText(), "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
  ASSERT_TRUE(OpenClipboard(nullptr));
  const HGLOBAL w = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(GlobalSize(w), 6 * sizeof(char16_t));
  EXPECT_EQ(WideString(static_cast<const char16_t*>(GlobalLock(w))), u"\u00E9t\u00E9 \u20AC");
  GlobalUnlock(w);
  CloseClipboard();
  // Another window holding the clipboard open makes the store fail whole.
  TForm other(nullptr);
  ASSERT_TRUE(OpenClipboard(other.Handle()));
  EXPECT_THROW(MarloClipboard()->SetWideText(u"x"), EClipboardException);
  CloseClipboard();
  EXPECT_EQ(MarloClipboard()->AsText(), "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
}

}  // namespace
