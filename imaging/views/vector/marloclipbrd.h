// The clipboard object with wide (UTF-16) text: what the formatted text
// editor copies and pastes through.
#pragma once

#include "platform/rtl/types.h"
#include "platform/vcl/clipbrd.h"

class TMarloClipboard : public TClipboard {
 public:
  const char* ClassName() const override { return "TMarloClipboard"; }

  // CF_UNICODETEXT up to its NUL; when that is missing or empty, CF_TEXT
  // widened.
  WideString GetWideText();
  // The text as CF_TEXT and CF_UNICODETEXT, stored as one clipboard change.
  void SetWideText(const WideString& Value);
};

// The process's one TMarloClipboard, made on the first call.
TMarloClipboard* MarloClipboard();
