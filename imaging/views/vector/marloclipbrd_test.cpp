/*
 * Tests TMarloClipboard against the system clipboard. Put writes the raw formats directly, then
 * the tests check the order in which reads fall back, that writes store both formats with the
 * right block size, and that OpenCount returns to zero afterwards.
 */
#include "imaging/views/vector/marloclipbrd.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/views/vector/ietextc_testing.h"
#include "platform/gui/win_clipboard.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/vcl_testing.h"

namespace {

class MarloClipboardTest : public TVclTest {};

// Puts UTF-8 text and, when Wide is given, a UTF-16 block beside it.
void Put(const String& Text, const WideString* Wide) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  PutClipboardBlock(CF_TEXT, Text.c_str(), Text.size() + 1);
  if (Wide != nullptr) PutClipboardBlock(CF_UNICODETEXT, Wide->c_str(), (Wide->size() + 1) * sizeof(char16_t));
  CloseClipboard();
}

TEST_F(MarloClipboardTest, GetWideTextFallsBackToPlainText) {
  // With no CF_UNICODETEXT block, GetWideText converts the UTF-8 CF_TEXT.
  Put("caf\xC3\xA9", nullptr);  // only CF_TEXT
  EXPECT_EQ(MarloClipboard()->GetWideText(), u"caf\u00E9");
  const WideString empty;
  // A wide block that holds only its NUL gives an empty result, which also falls back to CF_TEXT.
  Put("plain", &empty);  // an empty CF_UNICODETEXT beside it
  EXPECT_EQ(MarloClipboard()->GetWideText(), u"plain");
  const WideString wide = u"wide \u65E5";
  Put("narrow", &wide);
  EXPECT_EQ(MarloClipboard()->GetWideText(), wide);
  // Zero shows that each Open in GetWideText was matched by the scope guard's Close.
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
  // Five characters plus the NUL make 6 UTF-16 units.
  EXPECT_EQ(GlobalSize(w), 6 * sizeof(char16_t));
  EXPECT_EQ(WideString(static_cast<const char16_t*>(GlobalLock(w))), u"\u00E9t\u00E9 \u20AC");
  GlobalUnlock(w);
  CloseClipboard();
  // Another window holding the clipboard open makes the store fail whole.
  TForm other(nullptr);
  ASSERT_TRUE(OpenClipboard(other.Handle()));
  // Open fails while the other window holds the clipboard, so neither format is written.
  EXPECT_THROW(MarloClipboard()->SetWideText(u"x"), EClipboardException);
  CloseClipboard();
  // The earlier CF_TEXT is unchanged, so the failed store left nothing half-written.
  EXPECT_EQ(MarloClipboard()->AsText(), "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
}

}  // namespace
