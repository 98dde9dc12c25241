// Fuzz target for pasting into the formatted text editor: the input is split
// into clipboard text and a block of memo format records (first byte: the
// text's length). Whatever the records hold, the editor keeps one format
// index entry per character pointing into its list, use counts that add up to
// the length, alignments of 0..3 and four style bits, and lays the text out.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/views/vector/ietextc.h"
#include "platform/gui/graphics.h"
#include "platform/gui/win_clipboard.h"
#include "platform/vcl/forms.h"

namespace {

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

TIETextControl& Editor() {
  static TApplication app(nullptr);
  static TScreen screen(nullptr);
  static TIETextControl editor(nullptr);
  return editor;
}

void Put(uint32_t Format, const uint8_t* Data, size_t Size, bool Terminate) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, Size + (Terminate ? 1 : 0));
  if (Size > 0) std::memcpy(GlobalLock(block), Data, Size);
  if (Size > 0) GlobalUnlock(block);
  SetClipboardData(Format, block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TIETextControl& editor = Editor();
  editor.Lend(TIETextContent());
  const size_t textSize = size > 0 ? std::min<size_t>(data[0], size - 1) : 0;
  const uint8_t* text = data + (size > 0 ? 1 : 0);
  if (!OpenClipboard(nullptr)) return 0;
  EmptyClipboard();
  Put(CF_TEXT, text, textSize, true);
  if (size > 1 + textSize) Put(IETextMemoClipboardFormat(), text + textSize, size - 1 - textSize, false);
  CloseClipboard();

  editor.Paste();
  const TIETextFormatList& formats = editor.Formats();
  Check(editor.FormatIndex().size() == size_t(editor.Length()));
  int64_t uses = 0;
  for (const TIETextFormat& f : formats) {
    Check(f.Alignment <= 3 && f.Style <= 15);
    uses += f.UseCount;
  }
  Check(uses == editor.Length());
  for (int32_t i : editor.FormatIndex()) Check(i >= 0 && size_t(i) < formats.size());

  static TBitmap surface;
  surface.SetPixelFormat(TPixelFormat::pf24bit);
  surface.SetSize(160, 80);
  editor.PaintText(surface.Canvas(), 0, 0, 160, 80, false);
  editor.TakeBack();
  return 0;
}
