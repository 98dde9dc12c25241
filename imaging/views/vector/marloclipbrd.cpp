/*
 * Reads and writes wide clipboard text. GetWideText prefers the CF_UNICODETEXT block and falls
 * back to CF_TEXT converted from UTF-8. SetWideText stores both formats between one Open and
 * Close. MarloClipboard hands out a single instance, made on first use.
 */
#include "imaging/views/vector/marloclipbrd.h"

#include <memory>

#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"

WideString TMarloClipboard::GetWideText() {
  WideString result;
  bool found = false;
  {
    Open();
    // The guard closes the clipboard on every way out, including a throw from GetAsHandle.
    auto close = ScopeExit([this] { Close(); });
    const HGLOBAL block = GetAsHandle(CF_UNICODETEXT);
    if (block != 0) {
      const auto* p = static_cast<const char16_t*>(GlobalLock(block));
      auto unlock = ScopeExit([block] { GlobalUnlock(block); });
      found = p != nullptr;
      // The block's size bounds the text when its NUL is missing.
      const size_t units = GlobalSize(block) / sizeof(char16_t);
      size_t n = 0;
      while (p != nullptr && n < units && p[n] != 0) ++n;
      if (p != nullptr) result.assign(p, n);
    }
  }
  // found stays false when there is no block or the lock fails, and an empty wide text falls back
  // too.
  if (!found || result.empty()) result = UTF8ToUTF16(AsText());
  return result;
}

void TMarloClipboard::SetWideText(const WideString& Value) {
  Open();
  auto close = ScopeExit([this] { Close(); });
  SetAsText(UTF16ToUTF8(Value));
  // The size counts one more unit than the text, for the terminating NUL.
  SetBuffer(CF_UNICODETEXT, Value.c_str(), (Value.size() + 1) * sizeof(char16_t));
}

TMarloClipboard* MarloClipboard() {
  static const std::unique_ptr<TMarloClipboard> instance = std::make_unique<TMarloClipboard>();
  return instance.get();
}
