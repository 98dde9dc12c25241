/*
 * The single-line edit, the fixed 280-byte format record with its byte serialisation, and the
 * formatted editor's content handling. The owner lends text, format index and format list;
 * Initialise makes the index one entry per byte and the list non-empty when there is text. Every
 * edit goes through InsertChar or DeleteChar, which keep Text, FormatIndex and the five layout
 * vectors in step. The layout vectors are always Length()+1 long, and each edit clears layout from
 * the changed position onward. Format changes go through UseFormat and ReleaseFormat, so UseCount
 * follows how many bytes use a record; CompactFormats later drops records no byte uses. Copy and
 * paste carry one record per byte alongside the text.
 */
#include "imaging/views/vector/ietextc.h"

#include <algorithm>
#include <cstring>

#include "imaging/views/vector/marloclipbrd.h"
#include "imaging/views/vector/textlocale.h"
#include "platform/gui/win_clipboard.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/messages.h"

// ================================================================================
// TIEEdit
// ================================================================================

void TIEEdit::Dispatch(TMessage& Message) {
  // Only CM_WANTSPECIALKEY is handled here; every other message takes the base path.
  switch (Message.Msg) {
    case CM_WANTSPECIALKEY: CMWantSpecialKey(Message); return;
    default: TEdit::Dispatch(Message); return;
  }
}

void TIEEdit::CMWantSpecialKey(TMessage& Message) {
  // The base answer is kept as the default. Tab and the Windows key codes VK_PRIOR..VK_DOWN (Page
  // Up, Page Down, End, Home and the four arrows) are then claimed for the edit.
  TEdit::Dispatch(Message);
  const WPARAM key = Message.WParam;
  if (key == VK_TAB || (key >= VK_PRIOR && key <= VK_DOWN)) Message.Result = 1;
}

void TIEEdit::KeyPress(char32_t& Key) {
  if (Key == U'\t') {
    // Zeroing the key makes the base edit insert nothing for a typed Tab.
    Key = 0;
    return;
  }
  TEdit::KeyPress(Key);
}

// ================================================================================
// TIETextFormat
// ================================================================================

namespace {

// Writes little-endian whatever the host order is; negative values go through the unsigned cast,
// so -2 is written as FE FF FF FF.
void PutInt32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetInt32(const uint8_t* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t(p[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

// Heights beyond this are refused from outside data: glyphs that large would
// cost memory without showing anything useful.
constexpr int32_t kMaxFontHeight = 2000;
constexpr uint8_t kLastBrushStyle = static_cast<uint8_t>(TBrushStyle::bsDiagCross);

}  // namespace

// The length comes from byte 0 and the bytes from byte 1 on, so the result is at most 255 bytes.
String TIETextFormat::Name() const { return String(reinterpret_cast<const char*>(FontName + 1), FontName[0]); }

void TIETextFormat::SetName(const String& Value) {
  // Zeroing first leaves every byte after the name at zero, which the byte comparison in
  // SameFormat relies on.
  std::memset(FontName, 0, sizeof FontName);
  const size_t n = std::min<size_t>(Value.size(), 255);
  FontName[0] = static_cast<uint8_t>(n);
  std::memcpy(FontName + 1, Value.data(), n);
}

void TIETextFormat::WriteTo(uint8_t* Out) const {
  // Clearing the whole record first zeroes the padding at 265..267 and 278..279, so two equal
  // formats give identical bytes.
  std::memset(Out, 0, kSize);
  PutInt32(Out, UseCount);
  std::memcpy(Out + 4, FontName, sizeof FontName);
  PutInt32(Out + 260, Height);
  Out[264] = Style;
  PutInt32(Out + 268, Color);
  PutInt32(Out + 272, BackColor);
  Out[276] = BrushStyle;
  Out[277] = Alignment;
}

TIETextFormat TIETextFormat::ReadFrom(const uint8_t* In) {
  TIETextFormat f;
  f.UseCount = GetInt32(In);
  // The length byte In[4] is at most 255 and the name field ends at 260, so reading In+5 onward
  // stays inside the record; for example, In[4] = 5 reads bytes 5..9.
  f.SetName(String(reinterpret_cast<const char*>(In + 5), In[4]));
  // For example, a stored height of 5000 becomes 2000 and -3000 becomes -2000.
  f.Height = std::clamp(GetInt32(In + 260), -kMaxFontHeight, kMaxFontHeight);
  f.Style = In[264] & 0x0F;
  f.Color = GetInt32(In + 268);
  f.BackColor = GetInt32(In + 272);
  // Any byte above the value of bsDiagCross is lowered to it.
  f.BrushStyle = std::min(In[276], kLastBrushStyle);
  f.Alignment = std::min<uint8_t>(In[277], 3);
  return f;
}

bool TIETextFormat::SameFormat(const TIETextFormat& Other) const {
  uint8_t a[kSize], b[kSize];
  WriteTo(a);
  Other.WriteTo(b);
  // Comparison starts at byte 4, so UseCount never makes two formats differ.
  return std::memcmp(a + 4, b + 4, kSize - 4) == 0;
}

uint32_t IETextMemoClipboardFormat() {
  // Registered on the first call only; the function-local static returns the same id afterwards.
  static const uint32_t format = RegisterClipboardFormat("IMGLIB TEXTMEMO2");
  return format;
}

// ================================================================================
// TIETextControl: construction and the loan
// ================================================================================

TIETextControl::TIETextControl(TComponent* AOwner)
    : TCustomControl(AOwner),
      FBackBuffer(std::make_unique<TBitmap>()),
      FFont(std::make_unique<TFont>()),
      FCharBackground(std::make_unique<TBrush>()),
      FFramePen(std::make_unique<TPen>()),
      FBoxBackground(std::make_unique<TBrush>()),
      FWideLineBreak(IEWideLineBreak()) {
  FBackBuffer->SetPixelFormat(TPixelFormat::pf24bit);
  // A clear character background means characters get no background fill until a format says
  // otherwise.
  FCharBackground->SetStyle(TBrushStyle::bsClear);
  SetCursor(crIBeam);
  TControlStyle style = ControlStyle();
  style.Include(TControlStyleItem::csOpaque);
  SetControlStyle(style);
  // With no text yet, each layout vector gets the single end entry.
  ResizeLayout();
}

TIETextControl::~TIETextControl() = default;

void TIETextControl::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Without these class styles, Windows does not invalidate the whole window when the control is
  // resized.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TIETextControl::Lend(TIETextContent Content) {
  FContent = std::move(Content);
  Initialise();
}

TIETextContent TIETextControl::TakeBack() {
  // The moved-from content is reset explicitly, and caret and selection go to 0 so they cannot
  // point past the now empty text. ResizeLayout shrinks the layout back to one entry.
  TIETextContent content = std::move(FContent);
  FContent = TIETextContent();
  FCaret = FSelStart = FSelEnd = 0;
  ResizeLayout();
  return content;
}

TIETextFormat TIETextControl::DefaultFormat() const {
  TIETextFormat f;
  // Records hold Windows-1252 bytes, so the font's UTF-8 name is converted.
  f.SetName(UTF8ToCP1252(FFont->Name()));
  f.Height = FFont->Height();
  for (TFontStyle s : {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline, TFontStyle::fsStrikeOut})
    if (FFont->Style().Contains(s)) f.Style |= uint8_t(1u << static_cast<int>(s));
  f.Color = FFont->Color();
  f.BackColor = FCharBackground->Color();
  f.BrushStyle = static_cast<uint8_t>(FCharBackground->Style());
  f.Alignment = FDefaultAlignment;
  return f;
}

void TIETextControl::Initialise() {
  FSelStart = FSelEnd = FCaret = 0;
  const int32_t n = Length();
  // An index that does not cover the text is replaced, so every character
  // has exactly one entry.
  if (FContent.FormatIndex.size() < size_t(n))
    FContent.FormatIndex.assign(size_t(n), 0);
  else
    FContent.FormatIndex.resize(size_t(n));
  // Index entries filled with 0 then name this one record, and a UseCount of n records that all n
  // bytes use it.
  if (FContent.Formats.empty() && n > 0) {
    FContent.Formats.push_back(DefaultFormat());
    FContent.Formats.back().UseCount = n;
  }
  ResizeLayout();
  // Empty text keeps the default format; otherwise typing starts in the first character's format.
  FCurrentFormat = DefaultFormat();
  if (n > 0) FCurrentFormat = FormatOf(0);
  // Invalidate needs a window, and Lend can run before the control has one.
  if (HandleAllocated()) Invalidate();
}

// ================================================================================
// Formats
// ================================================================================

TIETextFormat TIETextControl::FormatOf(int32_t Index) const {
  // The caret position at the end, Length(), lands here, so text typed at the end continues in the
  // current format.
  if (Index < 0 || Index >= Length()) return FCurrentFormat;
  const int32_t f = FContent.FormatIndex[size_t(Index)];
  // An index pointing outside the list, which lent data may contain, yields the default format.
  if (f < 0 || size_t(f) >= FContent.Formats.size()) return DefaultFormat();
  return FContent.Formats[size_t(f)];
}

int32_t TIETextControl::UseFormat(const TIETextFormat& Format) {
  auto& list = FContent.Formats;
  auto it = std::find_if(list.begin(), list.end(), [&](const TIETextFormat& f) { return f.SameFormat(Format); });
  if (it == list.end()) {
    list.push_back(Format);
    // A new record starts at 0 so that the increment below gives it exactly one use.
    list.back().UseCount = 0;
    it = list.end() - 1;
  }
  ++it->UseCount;
  return static_cast<int32_t>(it - list.begin());
}

void TIETextControl::ReleaseFormat(int32_t Index) {
  // An index outside the list is ignored, and a count never goes below 0.
  if (Index < 0 || size_t(Index) >= FContent.Formats.size()) return;
  int32_t& uses = FContent.Formats[size_t(Index)].UseCount;
  if (uses > 0) --uses;
}

void TIETextControl::CompactFormats() {
  auto& list = FContent.Formats;
  // Walking from the end means erasing record r shifts only records already checked. For example,
  // counts A=2, B=0, C=1 with index [0, 2, 0] lose B and the index becomes [0, 1, 0].
  for (int32_t r = static_cast<int32_t>(list.size()) - 1; r >= 0; --r) {
    if (list[size_t(r)].UseCount != 0) continue;
    list.erase(list.begin() + r);
    for (int32_t& i : FContent.FormatIndex)
      if (i > r) --i;
  }
}

void TIETextControl::ChangeSelection(const std::function<void(TIETextFormat&)>& Change) {
  // The bound on Length() covers a selection that reaches past the text. When Change leaves a
  // format unchanged, release then use nets the count to zero. Records that drop to 0 stay in the
  // list until CompactFormats.
  for (int32_t i = FSelStart; i < FSelEnd && i < Length(); ++i) {
    TIETextFormat f = FormatOf(i);
    Change(f);
    ReleaseFormat(FContent.FormatIndex[size_t(i)]);
    FContent.FormatIndex[size_t(i)] = UseFormat(f);
  }
  // Widths can change with the format, so everything from the selection start is laid out again.
  ClearLayout(FSelStart);
}

void TIETextControl::ChangeFormats(const std::function<void(TIETextFormat&)>& Change) {
  ChangeSelection(Change);
  // The current format changes too, so text typed afterwards uses it even when nothing is
  // selected.
  Change(FCurrentFormat);
  Invalidate();
}

void TIETextControl::FormatFromCaret() {
  // At position 0 the current format is kept; otherwise it is taken from the byte before the
  // caret.
  if (FCaret > 0) FCurrentFormat = FormatOf(FCaret - 1);
}

void TIETextControl::ApplyFont(TFont* Font) {
  // The name is converted once, outside the per-byte change. Background, brush and alignment stay
  // per character.
  const String name = UTF8ToCP1252(Font->Name());
  uint8_t style = 0;
  for (TFontStyle s : {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline, TFontStyle::fsStrikeOut})
    if (Font->Style().Contains(s)) style |= uint8_t(1u << static_cast<int>(s));
  ChangeFormats([&](TIETextFormat& f) {
    f.SetName(name);
    f.Height = Font->Height();
    f.Style = style;
    f.Color = Font->Color();
  });
}

void TIETextControl::SetBackground(TColor Color) {
  ChangeFormats([Color](TIETextFormat& f) { f.BackColor = Color; });
}

void TIETextControl::ToggleStyle(TFontStyle Style) {
  const uint8_t bit = uint8_t(1u << static_cast<int>(Style));
  // The first selected character decides for the whole selection.
  const bool set = FSelStart < FSelEnd ? (FormatOf(FSelStart).Style & bit) == 0 : (FCurrentFormat.Style & bit) == 0;
  ChangeFormats([&](TIETextFormat& f) { f.Style = set ? (f.Style | bit) : (f.Style & ~bit); });
}

void TIETextControl::SetAlignment(uint8_t Value) {
  // Alignment is set on the range LineStart..LineEnd around the caret by swapping that range in as
  // the selection, and the user's selection is restored afterwards.
  const int32_t from = LineStart(FCaret);
  const int32_t to = LineEnd(FCaret);
  const int32_t s = FSelStart, e = FSelEnd;
  FSelStart = from;
  FSelEnd = to;
  ChangeSelection([Value](TIETextFormat& f) { f.Alignment = Value; });
  FSelStart = s;
  FSelEnd = e;
  ClearLayout(from);
  FCurrentFormat.Alignment = Value;
  Invalidate();
}

namespace {
// One step away from 0; 0 becomes 1.
int32_t Grown(int32_t h) { return h < 0 ? h - 1 : h + 1; }
// One step toward 0, never reaching it: 0 and -1 become 1.
int32_t Shrunk(int32_t h) {
  // For example, 5 becomes 4, -2 becomes -1 and 1 stays 1.
  if (h > 1) return h - 1;
  if (h < -1) return h + 1;
  return 1;
}
}  // namespace

void TIETextControl::GrowFont() {
  ChangeFormats([](TIETextFormat& f) { f.Height = Grown(f.Height); });
}

void TIETextControl::ShrinkFont() {
  ChangeFormats([](TIETextFormat& f) { f.Height = Shrunk(f.Height); });
}

// ================================================================================
// Buffers and editing
// ================================================================================

namespace {
// Storage grows in 256-byte steps: the next multiple of 256 above the size.
template <class V>
void Reserve256(V& v, size_t count) {
  // For example, 100 int32 elements are 400 bytes. With a capacity of 100 or less, (400/256+1)*256
  // = 512 bytes are reserved, which is 128 elements.
  const size_t bytes = count * sizeof(typename V::value_type);
  if (v.capacity() * sizeof(typename V::value_type) > bytes) return;
  v.reserve((bytes / 256 + 1) * 256 / sizeof(typename V::value_type));
}
}  // namespace

void TIETextControl::ResizeLayout() {
  // There is one entry per byte plus the end position. X and Y start at -1, meaning not laid out,
  // and the other vectors start at 0.
  const size_t n = size_t(Length()) + 1;
  for (auto* v : {&FCharX, &FCharY, &FCharWidth, &FCharHeight, &FCharLeading}) {
    Reserve256(*v, n);
    v->assign(n, v == &FCharX || v == &FCharY ? -1 : 0);
  }
  FRows.clear();
}

void TIETextControl::ClearLayout(int32_t From) {
  // The vectors are Length()+1 long, so a clamped From is never past their end and the end entry
  // is always cleared too.
  const size_t from = size_t(std::clamp(From, 0, Length()));
  std::fill(FCharX.begin() + from, FCharX.end(), -1);
  std::fill(FCharY.begin() + from, FCharY.end(), -1);
  std::fill(FCharWidth.begin() + from, FCharWidth.end(), 0);
  std::fill(FCharHeight.begin() + from, FCharHeight.end(), 0);
  std::fill(FCharLeading.begin() + from, FCharLeading.end(), 0);
}

void TIETextControl::InsertChar(uint8_t C) {
  const size_t at = size_t(std::clamp(FCaret, 0, Length()));
  Reserve256(FContent.Text, FContent.Text.size() + 1);
  Reserve256(FContent.FormatIndex, FContent.FormatIndex.size() + 1);
  FContent.Text.insert(FContent.Text.begin() + at, static_cast<char>(C));
  // The new byte takes the current format, raising that record's count.
  FContent.FormatIndex.insert(FContent.FormatIndex.begin() + at, UseFormat(FCurrentFormat));
  for (auto* v : {&FCharX, &FCharY, &FCharWidth, &FCharHeight, &FCharLeading}) {
    Reserve256(*v, v->size() + 1);
    // The value pushed does not matter: ClearLayout below resets everything from the insertion
    // point to the end.
    v->push_back(0);
  }
  ClearLayout(int32_t(at));
  FCaret = int32_t(at) + 1;
}

void TIETextControl::DeleteChar(int32_t Index) {
  if (Index < 0 || Index >= Length()) return;
  // The record's count is lowered before the byte and its index entry go. One layout entry is
  // popped so the vectors stay Length()+1 long.
  ReleaseFormat(FContent.FormatIndex[size_t(Index)]);
  FContent.Text.erase(size_t(Index), 1);
  FContent.FormatIndex.erase(FContent.FormatIndex.begin() + Index);
  for (auto* v : {&FCharX, &FCharY, &FCharWidth, &FCharHeight, &FCharLeading}) v->pop_back();
  ClearLayout(Index);
  if (FCaret > Length()) FCaret = Length();
}

void TIETextControl::DeleteSelection() {
  // Deleting from the last selected byte backward keeps the lower indices still to delete in
  // place. The empty selection is stored as 0, 0, the state the other methods test for.
  for (int32_t i = std::min(FSelEnd, Length()) - 1; i >= FSelStart; --i) DeleteChar(i);
  FCaret = std::min(FSelStart, Length());
  FSelStart = FSelEnd = 0;
}

void TIETextControl::SetCaret(int32_t Value) {
  FCaret = std::clamp(Value, 0, Length());
  // A caret landing on the second byte of a double-byte character moves back to its lead byte.
  if (IsTrailByte(FCaret)) --FCaret;
}

void TIETextControl::SetSelection(int32_t Start, int32_t End) {
  // The ends are ordered and clamped; for example, (7, 3) on 5 bytes gives 3..5, and (4, 4) gives
  // 0, 0.
  FSelStart = std::clamp(std::min(Start, End), 0, Length());
  FSelEnd = std::clamp(std::max(Start, End), 0, Length());
  if (FSelStart == FSelEnd) FSelStart = FSelEnd = 0;
}

bool TIETextControl::IsLeadByteAt(int32_t Index) const {
  // A byte counts as a lead only when a next byte exists, that byte is not a line feed, and the
  // byte itself is not a trail byte.
  return Index >= 0 && Index + 1 < Length() && IsDBCSLeadByte(uint8_t(FContent.Text[size_t(Index)])) &&
         FContent.Text[size_t(Index) + 1] != '\n' && !IsTrailByte(Index);
}

bool TIETextControl::IsTrailByte(int32_t Index) const {
  // Lead bytes pair from a character boundary; a line feed is one (trail
  // bytes are 0x40 and above), so the walk starts after the last one.
  if (Index <= 0 || Index >= Length()) return false;
  // The walk goes back to just after the last line feed before Index and pairs bytes forward from
  // there. For bytes L T L T, where L is a lead byte, Index 3 is reached as i+1 from i = 2 and is
  // a trail, while Index 2 is not.
  int32_t from = Index;
  while (from > 0 && FContent.Text[size_t(from) - 1] != '\n') --from;
  for (int32_t i = from; i < Index; ++i)
    if (IsDBCSLeadByte(uint8_t(FContent.Text[size_t(i)])) && FContent.Text[size_t(i) + 1] != '\n') {
      if (i + 1 == Index) return true;
      ++i;
    }
  return false;
}

// ================================================================================
// Clipboard
// ================================================================================

bool TIETextControl::CopySelection() {
  if (FSelStart >= FSelEnd) return false;
  try {
    TMarloClipboard* clipboard = MarloClipboard();
    clipboard->Open();
    // The guard closes the clipboard on every exit, a throw included.
    auto close = ScopeExit([clipboard] { clipboard->Close(); });
    clipboard->Clear();
    String bytes;
    for (int32_t i = FSelStart; i < FSelEnd; ++i) {
      // Each '\n' goes out as "\r\n", then the text is converted from Windows-1252 through UTF-8
      // to UTF-16.
      if (FContent.Text[size_t(i)] == '\n') bytes += '\r';
      bytes += FContent.Text[size_t(i)];
    }
    clipboard->SetWideText(UTF8ToUTF16(CP1252ToUTF8(bytes)));
    // There is one record per selected byte, line feeds included, so three bytes give an 840-byte
    // block.
    std::vector<uint8_t> records(size_t(FSelEnd - FSelStart) * TIETextFormat::kSize);
    for (int32_t i = FSelStart; i < FSelEnd; ++i)
      FormatOf(i).WriteTo(records.data() + size_t(i - FSelStart) * TIETextFormat::kSize);
    clipboard->SetBuffer(IETextMemoClipboardFormat(), records.data(), records.size());
    return true;
  } catch (const Exception&) {
    // A clipboard another program holds leaves the text as it was.
    return false;
  }
}

namespace {
// The memo records on the clipboard, when their block is whole records.
TIETextFormatList ClipboardRecords(TClipboard* Clipboard) {
  TIETextFormatList records;
  if (!Clipboard->HasFormat(IETextMemoClipboardFormat())) return records;
  const HGLOBAL block = Clipboard->GetAsHandle(IETextMemoClipboardFormat());
  const size_t size = GlobalSize(block);
  // Only a block of whole records is used: 560 bytes give two records, while 561 give none.
  if (size == 0 || size % TIETextFormat::kSize != 0) return records;
  const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
  if (p == nullptr) return records;
  auto unlock = ScopeExit([block] { GlobalUnlock(block); });
  records.reserve(size / TIETextFormat::kSize);
  for (size_t off = 0; off < size; off += TIETextFormat::kSize) records.push_back(TIETextFormat::ReadFrom(p + off));
  return records;
}
}  // namespace

void TIETextControl::Paste() {
  try {
    TMarloClipboard* clipboard = MarloClipboard();
    clipboard->Open();
    auto close = ScopeExit([clipboard] { clipboard->Close(); });
    // Without either text format on the clipboard, nothing changes.
    if (!clipboard->HasFormat(CF_TEXT) && !clipboard->HasFormat(CF_UNICODETEXT)) return;
    const String bytes = UTF16ToCP1252(clipboard->GetWideText());
    const TIETextFormatList records = ClipboardRecords(clipboard);
    // The selection gives way only to text that is really inserted: the
    // editor has no undo.
    if (bytes.find_first_not_of('\r') == String::npos) return;
    if (FSelStart < FSelEnd) DeleteSelection();
    size_t next = 0;
    // Dropping '\r' turns "\r\n" back into '\n', so the n-th remaining byte takes the n-th record,
    // matching what CopySelection wrote. Once the records run out, or when there were none, bytes
    // keep the last format set, which also stays current after the paste.
    for (char c : bytes) {
      if (c == '\r') continue;
      if (next < records.size()) FCurrentFormat = records[next++];
      InsertChar(uint8_t(c));
    }
  } catch (const Exception&) {
    // What was inserted before the failing step stays.
  }
}
