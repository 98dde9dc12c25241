// The desktop's clipboard read on an X connection of the backend's own.
//
// SDL reads the clipboard by waiting a second for the owner's answer and,
// when none comes, takes the selection itself with empty text: a program
// that was busy for that second lost what the user copied there, for every
// program on the desktop. This reader never owns the selection; it asks the
// owner for text with one bounded wait and gives up with nothing when the
// owner keeps quiet. Xlib's headers stay inside sdl_x11_clipboard.cpp.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

class TX11ClipboardReader {
 public:
  // Opens a connection to the display of SdlConnection (a Display*) with a
  // small unmapped window of its own; Ready() is false when it cannot.
  explicit TX11ClipboardReader(void* SdlConnection);
  ~TX11ClipboardReader();
  TX11ClipboardReader(const TX11ClipboardReader&) = delete;
  TX11ClipboardReader& operator=(const TX11ClipboardReader&) = delete;

  bool Ready() const { return FDisplay != nullptr; }
  // The window that owns CLIPBOARD now (0: none), asked of the server.
  unsigned long Owner();
  // The owner's text (UTF-8), asked for as UTF8_STRING, else as STRING;
  // whole or in increments. False with Text empty when it gives none: no
  // owner, no text offered, more than kMaxBytes, or no answer within
  // kWaitMs (after which nothing more is asked of it).
  bool ReadText(std::string& Text);

  // The longest wait for one answer of the owner.
  static constexpr int kWaitMs = 1000;
  // The most text taken; a longer text is refused whole.
  static constexpr size_t kMaxBytes = size_t(64) << 20;

  struct TAtoms;

 private:
  void* FDisplay = nullptr;
  unsigned long FWindow = 0;
  TAtoms* FAtoms = nullptr;
  std::mutex FLock;  // one read at a time on the connection
};
