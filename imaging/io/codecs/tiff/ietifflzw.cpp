/*
 * Decodes and encodes TIFF LZW strips one row per call. Each side keeps a heap state that the
 * caller holds between calls and frees by passing nil data. The decoder reads codes from the strip
 * buffer it was given first into a row buffer, and bytes a string wrote past the row are carried
 * into the next row. The encoder looks strings up in a hash and packs codes into a 254-byte
 * buffer, which it writes to the stream. Both restart the table and 9-bit codes after Clear, and
 * IEInstallTIFFLZWHooks publishes the two entry points.
 */
#include "imaging/io/codecs/tiff/ietifflzw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/rtl/streams.h"

namespace {

constexpr int32_t kClear = 256;
constexpr int32_t kEnd = 257;
constexpr int32_t kFirstFree = 258;
constexpr int32_t kTableEntries = 4097;
// The longest string a table can hold: one byte plus one per added entry.
constexpr int32_t kLongestString = 4096;

}  // namespace

// Strings are kept as prefix chains (code of the string without its last
// byte, that byte, the first byte and the length), written out backwards:
// no allocation per code, and a row is decoded only as far as it needs.
struct TIELZWDecoderState {
  const uint8_t* Source = nullptr;
  // Total bits in the strip, clamped at creation so that the byte count times 8 cannot overflow.
  int64_t SourceBits = 0;
  int32_t RowLength = 0;
  std::vector<uint8_t> Buffer;  // RowLength + the longest string
  int64_t BitPos = 0;
  int32_t Width = 9;
  int32_t Buffered = 0;
  // -1 at the start and after Clear: the next code must be a literal, and it adds no table entry.
  int32_t Previous = -1;
  int32_t TableSize = kFirstFree;
  bool Error = false;
  bool Ended = false;
  bool EndedEarly = false;  // the end code came before a row was filled
  uint16_t Prefix[kTableEntries];
  uint8_t Suffix[kTableEntries];
  uint8_t First[kTableEntries];
  uint16_t Length[kTableEntries];

  void Reset() {
    TableSize = kFirstFree;
    Width = 9;
    Previous = -1;
  }

  // False when the code would run past the strip.
  bool ReadCode(int32_t& code) {
    // Every bit of the code must lie inside the strip, so the window below reads only the bytes
    // that exist; a missing trailing byte counts as zero.
    if (BitPos + Width > SourceBits) return false;
    const int64_t at = BitPos >> 3;
    const int64_t bytes = (SourceBits >> 3) - at;
    uint32_t v = uint32_t(Source[at]) << 16;
    if (bytes > 1) v |= uint32_t(Source[at + 1]) << 8;
    if (bytes > 2) v |= Source[at + 2];
    // Example: BitPos 13 and Width 9 read bytes 1 to 3 with a bit offset of 5, so the code sits 24
    // - 5 - 9 = 10 bits above the bottom of the window.
    code = static_cast<int32_t>((v >> (24 - (BitPos & 7) - Width)) & ((1u << Width) - 1));
    BitPos += Width;
    return true;
  }

  void Output(int32_t code) {
    const int32_t len = Length[code];
    // Writes the string backwards from its last byte, following prefixes down to the literal root.
    // The 4096 extra buffer bytes give room when a string runs past the row.
    uint8_t* p = Buffer.data() + Buffered + len - 1;
    while (code >= kFirstFree) {
      *p-- = Suffix[code];
      code = Prefix[code];
    }
    *p = static_cast<uint8_t>(code);
    Buffered += len;
  }

  void Add(int32_t prefix, uint8_t last) {
    // A prefix not yet in the table, or a table already holding 4096 entries, marks the stream
    // damaged.
    if (prefix >= TableSize || TableSize >= kTableEntries - 1) {
      Error = true;
      return;
    }
    Prefix[TableSize] = static_cast<uint16_t>(prefix);
    Suffix[TableSize] = last;
    First[TableSize] = First[prefix];
    Length[TableSize] = static_cast<uint16_t>(Length[prefix] + 1);
    ++TableSize;
    if (TableSize == 511 || TableSize == 1023 || TableSize == 2047) ++Width;
  }

  const uint8_t* NextRow() {
    if (Error) return nullptr;
    // Bytes beyond the previous row, left by a string that overran it, become the start of this
    // row.
    if (Buffered > RowLength) {
      Buffered -= RowLength;
      std::memmove(Buffer.data(), Buffer.data() + RowLength, static_cast<size_t>(Buffered));
    } else {
      Buffered = 0;
    }
    // A single string may fill the row past RowLength; those extra bytes wait for the next call.
    while (Buffered < RowLength && !Ended) {
      int32_t code;
      if (!ReadCode(code)) {
        Error = true;
        return nullptr;
      }
      if (code == kClear) {
        Reset();
        continue;
      }
      if (code == kEnd) {
        Ended = true;
        break;
      }
      if (Previous < 0) {
        // The first code after Clear (or of a stream without one) is a byte.
        if (code >= kClear) {
          Error = true;
          return nullptr;
        }
        Output(code);
      } else if (code < TableSize) {
        Output(code);
        Add(Previous, First[code]);
      } else if (code == TableSize) {  // KwKwK: the previous string and its own first byte
        Add(Previous, First[Previous]);
        if (!Error) Output(code);
      } else {
        Error = true;
      }
      if (Error) return nullptr;
      Previous = code;
    }
    if (Buffered < RowLength) {  // after the end code: zeros
      EndedEarly = true;
      std::memset(Buffer.data() + Buffered, 0, static_cast<size_t>(RowLength - Buffered));
      Buffered = RowLength;
    }
    return Buffer.data();
  }
};

const uint8_t* IETIFFLZWDecode(const uint8_t* Source, int64_t SourceBytes, int32_t RowLength,
                               TIELZWDecoderState*& State, bool* EndedEarly) {
  if (Source == nullptr) {
    delete State;
    State = nullptr;
    return nullptr;
  }
  if (State == nullptr) {
    // No state is created for an empty row: nil is returned and State stays nil.
    if (RowLength <= 0) return nullptr;
    auto* s = new (std::nothrow) TIELZWDecoderState;
    if (s == nullptr) return nullptr;
    try {
      s->Buffer.resize(static_cast<size_t>(RowLength) + kLongestString);
    } catch (const std::bad_alloc&) {
      delete s;
      return nullptr;
    }
    s->Source = Source;
    // A negative byte count becomes 0, so the first code read fails.
    s->SourceBits = std::clamp<int64_t>(SourceBytes, 0, INT64_MAX / 8) * 8;
    s->RowLength = RowLength;
    // Literal codes 0 to 255 are strings of length 1 whose first byte is the code itself; Output
    // and Add rely on this.
    for (int32_t i = 0; i < 256; ++i) {
      s->Length[i] = 1;
      s->First[i] = static_cast<uint8_t>(i);
    }
    State = s;
  }
  const uint8_t* row = State->NextRow();
  if (EndedEarly != nullptr) *EndedEarly = State->EndedEarly;
  return row;
}

// The compress-style coder: strings are found through an open-addressed hash
// of 5003 slots keyed by (byte shl 12) + prefix code.
struct TIELZWEncoderState {
  static constexpr int32_t kHashSize = 5003;
  static constexpr int32_t kHashShift = 4;
  static constexpr int32_t kBufferSize = 254;

  TStream* Stream = nullptr;
  uint8_t Out[kBufferSize];
  int32_t OutCount = 0;
  uint32_t Bits = 0;  // filled from the top
  int32_t BitCount = 0;
  int32_t Width = 9;
  int32_t MaxCode = 511;
  int32_t FreeCode = kFirstFree;
  bool ClearPending = false;
  int32_t Prefix = -1;  // -1 until the first byte
  int32_t HashKey[kHashSize];
  uint16_t HashCode[kHashSize];

  void ClearHash() { std::fill(std::begin(HashKey), std::end(HashKey), -1); }

  void FlushOut() {
    if (OutCount > 0) Stream->Write(Out, OutCount);
    OutCount = 0;
  }

  void WriteCode(int32_t code) {
    // Codes have at most 12 bits, and fewer than 8 bits stay pending, so the accumulator never
    // uses more than 19 of its 32 bits.
    Bits |= uint32_t(code) << (32 - BitCount - Width);
    BitCount += Width;
    while (BitCount >= 8) {
      Out[OutCount++] = static_cast<uint8_t>(Bits >> 24);
      Bits <<= 8;
      BitCount -= 8;
      if (OutCount == kBufferSize) FlushOut();
    }
    // A Clear code is written at the old width; only after it is written does the width drop back
    // to 9.
    if (ClearPending) {
      Width = 9;
      MaxCode = 511;
      ClearPending = false;
    } else if (FreeCode >= MaxCode && Width < 12) {
      ++Width;
      MaxCode = (1 << Width) - 1;
    }
  }

  void Code(const uint8_t* data, int32_t count) {
    int32_t i = 0;
    if (Prefix < 0 && count > 0) Prefix = data[i++];
    for (; i < count; ++i) {
      const int32_t c = data[i];
      const int32_t key = (c << 12) + Prefix;
      // c shl 4 is at most 4080 and the prefix is below 4096, so the XOR stays below 4096, inside
      // the 5003 slots.
      int32_t slot = (c << kHashShift) ^ Prefix;
      bool found = HashKey[slot] == key;
      if (!found && HashKey[slot] >= 0) {
        // Secondary probing steps down by the slot's distance from the end, wrapping around, and
        // stops at a match or at an empty slot (key -1).
        const int32_t step = slot == 0 ? 1 : kHashSize - slot;
        do {
          slot -= step;
          if (slot < 0) slot += kHashSize;
          found = HashKey[slot] == key;
        } while (!found && HashKey[slot] >= 0);
      }
      if (found) {
        Prefix = HashCode[slot];
        continue;
      }
      // With no match, the longest known string is emitted and this byte starts the next one; slot
      // is then the empty slot where the probe stopped.
      WriteCode(Prefix);
      Prefix = c;
      if (FreeCode > 4093) {  // 4094 and 4095 are never given out
        ClearHash();
        FreeCode = kFirstFree;
        ClearPending = true;
        WriteCode(kClear);
      } else {
        HashCode[slot] = static_cast<uint16_t>(FreeCode++);
        HashKey[slot] = key;
      }
    }
  }

  void Finish() {
    if (Prefix >= 0) WriteCode(Prefix);
    WriteCode(kEnd);
    // The leftover bits are left-aligned, so they go out as one byte padded with zeros.
    if (BitCount > 0) {
      Out[OutCount++] = static_cast<uint8_t>(Bits >> 24);
      Bits = 0;
      BitCount = 0;
    }
    FlushOut();
  }
};

void IETIFFLZWEncode(const uint8_t* Data, int32_t Count, TStream* Stream, TIELZWEncoderState*& State) {
  if (Data == nullptr) {
    // Finishing with a nil state writes nothing, and deleting nil does nothing.
    if (State != nullptr) State->Finish();
    delete State;
    State = nullptr;
    return;
  }
  if (State == nullptr) {
    auto s = std::make_unique<TIELZWEncoderState>();
    s->Stream = Stream;
    s->ClearHash();
    // Each strip's code stream begins with a 9-bit Clear.
    s->WriteCode(kClear);
    State = s.release();
  }
  // A negative count codes nothing.
  State->Code(Data, std::max(Count, 0));
}

void IEInstallTIFFLZWHooks() {
  IETIFFLZWDecoderHook = IETIFFLZWDecode;
  IETIFFLZWEncoderHook = IETIFFLZWEncode;
}
