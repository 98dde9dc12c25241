/*
 * Read-only stream that serves reads from one buffer filled from the source. The source's size and
 * position are taken once at construction. FPosition is the logical position, FIndex its offset in
 * the buffer and FValid the number of bytes buffered, so the buffer starts at FPosition - FIndex.
 * Refill discards the buffer and reads again at FPosition. Read copies from the buffer and refills
 * it when it runs out; Seek stays inside the buffer when it can. Write always throws.
 */
#include "imaging/model/pixels/iebufferedstream.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/exceptions.h"

TIEBufferedReadStream::TIEBufferedReadStream(TStream* Source, int32_t BufferSize) : FSource(Source) {
  FSourceSize = Source->Size();
  FPosition = Source->Position();
  SetBufferSize(BufferSize);
}

void TIEBufferedReadStream::SetBufferSize(int32_t N) {
  N = std::max(N, 1);
  FBuffer = TranslateOutOfMemory([N] { return std::make_unique<uint8_t[]>(static_cast<size_t>(N)); });
  FBufferSize = N;
  Refill();
}

void TIEBufferedReadStream::Refill() {
  FIndex = 0;
  FValid = 0;
  // At a negative position or at the end, the buffer stays empty and reads return 0.
  if (FPosition < 0 || FPosition >= FSourceSize) return;
  FSource->Seek(FPosition, soBeginning);
  FValid = std::max(FSource->Read(FBuffer.get(), FBufferSize), 0);
}

int32_t TIEBufferedReadStream::Read(void* Buffer, int32_t Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  // A larger count grows the buffer only to the bytes left: at 90 of 100, a count of 1 << 30 gives
  // 10.
  if (Count > FBufferSize) {
    const int64_t left = FSourceSize - FPosition;
    const int32_t grow = static_cast<int32_t>(std::min<int64_t>(Count, left));
    if (grow > FBufferSize) SetBufferSize(grow);
  }
  auto* out = static_cast<uint8_t*>(Buffer);
  int32_t done = 0;
  while (done < Count && FPosition < FSourceSize) {
    if (FIndex >= FValid) {
      Refill();
      if (FValid == 0) break;  // the source delivered less than its size
    }
    const int32_t n = static_cast<int32_t>(
        std::min<int64_t>({int64_t{Count - done}, int64_t{FValid - FIndex}, FSourceSize - FPosition}));
    std::memcpy(out + done, FBuffer.get() + FIndex, static_cast<size_t>(n));
    done += n;
    FIndex += n;
    FPosition += n;
  }
  return done;
}

int32_t TIEBufferedReadStream::Write(const void*, int32_t) {
  throw EStreamError("TIEBufferedReadStream cannot write!");
}

int64_t TIEBufferedReadStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t target = FPosition;
  switch (Origin) {
    case soBeginning: target = Offset; break;
    case soCurrent:
      // An offset that would overflow leaves the position unchanged.
      if (__builtin_add_overflow(FPosition, Offset, &target)) target = FPosition;
      break;
    case soEnd:  // backwards from the end, see the class comment
      if (__builtin_sub_overflow(FSourceSize, Offset, &target)) target = FPosition;
      break;
    default: break;
  }
  if (target == FPosition) return FPosition;
  // A target inside the bytes already buffered is reached without reading.
  const int64_t bufferStart = FPosition - FIndex;
  // The target stays inside the buffer, so only FIndex moves and the source is neither sought nor
  // read.
  if (target >= bufferStart && target < bufferStart + FValid) {
    FIndex = static_cast<int32_t>(target - bufferStart);
    FPosition = target;
    return FPosition;
  }
  FPosition = target;
  Refill();
  return FPosition;
}
