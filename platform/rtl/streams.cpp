/*
 * Implements the stream classes declared in streams.h. TStream builds exact-count ReadBuffer and
 * WriteBuffer, CopyFrom and Size on top of the virtual Read, Write and Seek. The handle and file
 * streams map these onto POSIX descriptor calls. The memory and string streams keep their own
 * position, which may lie anywhere, and every read or write checks that position against the data.
 * Every change that TMemoryStream makes to its content draws a new serial from one counter shared
 * by the process; the serial reads as 0 once the block has been handed out.
 */
#include "platform/rtl/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <typeinfo>

#include "platform/rtl/resources.h"
#include "platform/rtl/safewriter.h"

namespace {

// This is the largest count that the int32_t Read and Write can take, so 64-bit counts are moved
// in pieces of at most this size.
constexpr int32_t kMaxChunk = std::numeric_limits<int32_t>::max();

// Position arithmetic that saturates instead of overflowing on hostile offsets.
int64_t AddClamped(int64_t a, int64_t b) {
  // On overflow the sign of b tells which limit was passed: for example, a = max - 1 and b = 5
  // answer max, not a wrapped negative value.
  int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

// The result is never clamped to 0 or to the size: with size 3 and offset -10 from soEnd, the
// answer is -7. An origin value outside the enum leaves the position unchanged.
int64_t NewPosition(int64_t current, int64_t size, int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: return offset;
    case soCurrent: return AddClamped(current, offset);
    case soEnd: return AddClamped(size, offset);
  }
  return current;
}

}  // namespace

// ---------------------------------------------------------------- TStream

int64_t TStream::Size() {
  // The position is saved, the stream is sought to its end, and the saved position is restored, so
  // asking for the size never moves the stream.
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  // Every chunk must move in full; a short Read raises, and the bytes read before it are still
  // consumed.
  if (Count < 0) throw EReadError("Stream read error");
  auto* p = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    int32_t chunk = static_cast<int32_t>(std::min<int64_t>(Count, kMaxChunk));
    int32_t got = Read(p, chunk);
    if (got != chunk) throw EReadError("Stream read error");
    p += got;
    Count -= got;
  }
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count < 0) throw EWriteError("Stream write error");
  const auto* p = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    int32_t chunk = static_cast<int32_t>(std::min<int64_t>(Count, kMaxChunk));
    // Write answers 0 on TCustomMemoryStream and on a read-only descriptor, so this raises
    // EWriteError at the first chunk.
    int32_t put = Write(p, chunk);
    if (put != chunk) throw EWriteError("Stream write error");
    p += put;
    Count -= put;
  }
}

int64_t TStream::CopyFrom(TStream* Source, int64_t Count) {
  if (!Source) throw EStreamError("No source stream");
  // Count 0 rewinds Source and copies all of it; any other count copies from Source's current
  // position.
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  if (Count < 0) throw EReadError("Stream read error");
  constexpr int64_t kBufSize = 64 * 1024;
  // The 64 KiB buffer lives on the stack; 200000 bytes go through as three chunks of 65536 and one
  // of 3392. If a read fails partway, the bytes already copied stay in this stream.
  uint8_t buf[kBufSize];
  int64_t left = Count;
  while (left > 0) {
    int64_t n = std::min(left, kBufSize);
    Source->ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    left -= n;
  }
  return Count;
}

// ---------------------------------------------------------------- THandleStream

int32_t THandleStream::Read(void* Buffer, int32_t Count) {
  // Partial transfers are looped until Count bytes are done, and EINTR is retried. End of file and
  // errors both stop the loop, and the bytes done so far are answered, so an error cannot be told
  // apart from a short count.
  if (Count <= 0) return 0;
  auto* p = static_cast<uint8_t*>(Buffer);
  int32_t done = 0;
  while (done < Count) {
    ssize_t r = ::read(FHandle, p + done, static_cast<size_t>(Count - done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<int32_t>(r);
  }
  return done;
}

int32_t THandleStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  const auto* p = static_cast<const uint8_t*>(Buffer);
  int32_t done = 0;
  while (done < Count) {
    ssize_t r = ::write(FHandle, p + done, static_cast<size_t>(Count - done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<int32_t>(r);
  }
  return done;
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // Any origin other than soBeginning or soCurrent becomes SEEK_END, and a failed lseek answers
  // -1.
  int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

void THandleStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  // ftruncate does not move the file offset, so the position is saved first and pulled back when
  // it lies past the new size; for example, position 5 after SetSize(2) becomes 2.
  int64_t pos = Position();
  if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0) RaiseLastOSError();
  if (pos > NewSize) Seek(NewSize, soBeginning);
}

// ---------------------------------------------------------------- TFileStream

TFileStream::TFileStream(const String& AFileName, uint32_t Mode) : THandleStream(-1), FFileName(AFileName) {
  // Create applies only when every bit of fmCreate is set; otherwise the low two bits choose the
  // access, and both 0 and 3 open read-only.
  const bool create = (Mode & fmCreate) == fmCreate;
  // O_NONBLOCK so that opening a pipe cannot hang; it is cleared again below.
  if (create) {
    // The 0666 mode is still reduced by the process umask.
    FHandle = ::open(AFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (FHandle < 0) throw EFCreateError("Cannot create file %s", {AFileName});
  } else {
    int flags;
    switch (Mode & 0x3) {
      case fmOpenWrite: flags = O_WRONLY; break;
      case fmOpenReadWrite: flags = O_RDWR; break;
      default: flags = O_RDONLY; break;
    }
    FHandle = ::open(AFileName.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (FHandle < 0) throw EFOpenError("Cannot open file %s", {AFileName});
  }
  // open() of a folder succeeds for reading, and a pipe would block the reader
  // forever: a file stream is over a regular file or a device only.
  struct stat st;
  int fl = -1;
  // The conditions are checked in order: fstat must succeed, then folders, pipes and sockets are
  // rejected, and only after that is O_NONBLOCK cleared. Any failure closes the descriptor and
  // raises the error that matches the mode.
  if (::fstat(FHandle, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
      (fl = ::fcntl(FHandle, F_GETFL)) < 0 || ::fcntl(FHandle, F_SETFL, fl & ~O_NONBLOCK) < 0) {
    ::close(FHandle);
    FHandle = -1;
    if (create) throw EFCreateError("Cannot create file %s", {AFileName});
    throw EFOpenError("Cannot open file %s", {AFileName});
  }
}

TFileStream::~TFileStream() {
  // THandleStream never closes its descriptor, so this class closes the one it opened.
  if (FHandle >= 0) ::close(FHandle);
}

// ---------------------------------------------------------------- TCustomMemoryStream

int32_t TCustomMemoryStream::Read(void* Buffer, int32_t Count) {
  // A position before the start, or at or past the end, reads nothing. Otherwise n is bounded by
  // the data: with size 11, position 6 and Count 16, it reads 5 bytes.
  if (Count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
  int64_t n = std::min<int64_t>(Count, FSize - FPosition);
  std::memcpy(Buffer, static_cast<const uint8_t*>(FMemory) + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return static_cast<int32_t>(n);
}

// Answering 0 makes WriteBuffer raise EWriteError on this read-only base.
int32_t TCustomMemoryStream::Write(const void*, int32_t) { return 0; }

// Any position may be set; before the start or past the end a read moves
// nothing, and before the start a write moves nothing either.
int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // The position is stored as computed, with no bound; Read and Write check it later.
  FPosition = NewPosition(FPosition, FSize, Offset, Origin);
  return FPosition;
}

uint64_t TCustomMemoryStream::NewContentSerial() {
  // One atomic counter is shared by all memory streams and threads, and the first value handed out
  // is 1.
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// The position is left where it was; a null Ptr or a size of 0 or less gives an empty stream.
void TCustomMemoryStream::SetPointer(const void* Ptr, int64_t Size) {
  FSerial = NewContentSerial();
  FHandedOut = true;  // the caller holds the block
  FMemory = const_cast<void*>(Ptr);
  FSize = Ptr && Size > 0 ? Size : 0;
}

void TCustomMemoryStream::SaveToStream(TStream* Stream) {
  if (!Stream) throw EStreamError("No target stream");
  // The whole block is written whatever the position, and an empty stream writes nothing.
  if (FSize > 0) Stream->WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const String& FileName) {
  TSafeFileWriter writer(FileName);
  SaveToStream(&writer.Stream());
  // Commit is reached only after every byte was written; an exception from SaveToStream skips it.
  writer.Commit(true);
}

// ---------------------------------------------------------------- TMemoryStream

TMemoryStream::~TMemoryStream() {
  if (!FLent) std::free(FMemory);
}

void TMemoryStream::SetPointer(const void* Ptr, int64_t Size) {
  // A part of the stream's own block (SetPointer(Memory(), Size())) is no
  // caller's to free: the block stays the stream's, with that part as its
  // content, and nothing past the content is read.
  const auto at = reinterpret_cast<uintptr_t>(Ptr), own = reinterpret_cast<uintptr_t>(FMemory);
  // Ptr counts as the stream's own when it lies from the start of the block up to FCapacity bytes
  // past it. n is clamped to what the content holds past the offset: for "hello world" with offset
  // 6 and Size 100, n is 5. memmove is used because source and target overlap, and the position
  // and FHandedOut are left unchanged.
  if (!FLent && FMemory != nullptr && at >= own && at - own <= uint64_t(FCapacity)) {
    const int64_t offset = int64_t(at - own);
    const int64_t n = std::clamp<int64_t>(Size, 0, std::max<int64_t>(FSize - offset, 0));
    if (n > 0 && offset > 0) std::memmove(FMemory, Ptr, static_cast<size_t>(n));
    FSerial = NewContentSerial();
    FSize = n;
    return;
  }
  // A foreign block: the own block is freed, the stream is marked lent with capacity 0, and the
  // base records the caller's pointer, size and a new serial.
  if (!FLent) std::free(FMemory);
  FMemory = nullptr;
  FCapacity = 0;
  FLent = true;
  TCustomMemoryStream::SetPointer(Ptr, Size);
}

void TMemoryStream::SetCapacity(int64_t NewCapacity) {
  // A lent block has capacity 0, so any size above 0 gets past the equality check and is copied
  // into a block of the stream's own.
  if (NewCapacity < FSize) NewCapacity = FSize;
  if (NewCapacity == FCapacity && !FLent) return;
  // Capacity 0 is reachable only with size 0; a lent pointer is dropped here without being freed.
  if (NewCapacity == 0) {
    if (!FLent) std::free(FMemory);
    FMemory = nullptr;
    FCapacity = 0;
    FLent = false;
    FHandedOut = false;  // no pointer to the block is left to write through
    return;
  }
  // The request is refused here, before any allocation, when it exceeds half of size_t.
  if (static_cast<uint64_t>(NewCapacity) > std::numeric_limits<size_t>::max() / 2) throw EOutOfMemory("Out of memory");
  // A caller's block is copied, never reallocated: it is not ours to move.
  void* p =
      FLent ? std::malloc(static_cast<size_t>(NewCapacity)) : std::realloc(FMemory, static_cast<size_t>(NewCapacity));
  if (!p) throw EOutOfMemory("Out of memory");
  if (FLent) {
    // Only the FSize content bytes are copied out of the caller's block.
    if (FSize > 0) std::memcpy(p, FMemory, static_cast<size_t>(FSize));
    FLent = false;
    FHandedOut = false;  // the caller holds its own block, not this copy
  }
  FMemory = p;
  FCapacity = NewCapacity;
}

namespace {
// Grows in steps of about an eighth so that many small writes stay linear.
int64_t GrownCapacity(int64_t current, int64_t needed) {
  // The step is an eighth of the current capacity, at least 8192, and the result is rounded up to
  // a multiple of 4096: capacity 100000 needing 100001 gives 112500, rounded to 114688.
  int64_t step = std::max<int64_t>(current / 8, 8192);
  int64_t want;
  if (__builtin_add_overflow(current, step, &want) || want < needed) want = needed;
  return (want + 4095) & ~int64_t(4095);
}
}  // namespace

// Only an exact TMemoryStream whose block was not handed out answers its serial; derived kinds
// always answer 0.
uint64_t TMemoryStream::ContentSerial() { return typeid(*this) == typeid(TMemoryStream) && !FHandedOut ? FSerial : 0; }

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  // A new serial is drawn even when the size does not change.
  FSerial = NewContentSerial();
  // Growth here is exact, not by GrownCapacity; for a lent block any size above 0 forces the copy.
  if (NewSize > FCapacity) SetCapacity(NewSize);
  // The gap is zeroed, so shrinking to 1 and growing to 4 gives "a" followed by three zeros, not
  // the old bytes.
  if (NewSize > FSize) std::memset(static_cast<uint8_t*>(FMemory) + FSize, 0, static_cast<size_t>(NewSize - FSize));
  FSize = NewSize;
  if (FPosition > FSize) FPosition = FSize;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
  // A negative position, or a position plus Count that overflows, answers 0, so WriteBuffer
  // raises.
  if (Count <= 0 || FPosition < 0) return 0;
  int64_t end;
  if (__builtin_add_overflow(FPosition, static_cast<int64_t>(Count), &end)) return 0;
  if (end > FCapacity) SetCapacity(GrownCapacity(FCapacity, end));
  FSerial = NewContentSerial();
  auto* mem = static_cast<uint8_t*>(FMemory);
  // Writing past the end zero-fills the bytes from the old size up to the position.
  if (FPosition > FSize) std::memset(mem + FSize, 0, static_cast<size_t>(FPosition - FSize));
  std::memcpy(mem + FPosition, Buffer, static_cast<size_t>(Count));
  if (end > FSize) FSize = end;
  FPosition = end;
  return Count;
}

void TMemoryStream::Clear() {
  FSerial = NewContentSerial();
  // Size and position are cleared first because SetCapacity never goes below FSize; only then can
  // it free the block.
  FSize = 0;
  FPosition = 0;
  SetCapacity(0);
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
  if (!Stream) throw EStreamError("No source stream");
  // The source is rewound and read whole; a negative size, such as -1 from a failing lseek,
  // raises.
  Stream->SetPosition(0);
  int64_t count = Stream->Size();
  if (count < 0) throw EReadError("Stream read error");
  SetSize(count);
  FPosition = 0;
  // SetSize has made FMemory hold count bytes, so the source is read straight into the block.
  if (count > 0) Stream->ReadBuffer(FMemory, count);
}

void TMemoryStream::LoadFromFile(const String& FileName) {
  // The share flag is ignored on POSIX; the file is closed when f leaves scope, even when an
  // exception is thrown.
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&f);
}

// ---------------------------------------------------------------- TStringStream

int32_t TStringStream::Read(void* Buffer, int32_t Count) {
  int64_t size = Size();
  // Same bounds as the memory stream: a position before the start, or at or past the end, reads
  // nothing.
  if (Count <= 0 || FPosition < 0 || FPosition >= size) return 0;
  int64_t n = std::min<int64_t>(Count, size - FPosition);
  std::memcpy(Buffer, FDataString.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return static_cast<int32_t>(n);
}

int32_t TStringStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  int64_t end;
  if (__builtin_add_overflow(FPosition, static_cast<int64_t>(Count), &end)) return 0;
  TranslateOutOfMemory([&] {
    // The string is resized before the copy, padding any gap with '\0', so data() covers the bytes
    // up to end.
    if (end > Size()) FDataString.resize(static_cast<size_t>(end), '\0');
  });
  std::memcpy(FDataString.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = end;
  return Count;
}

int64_t TStringStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // The position is stored without bound; Read and Write check it against the data later.
  FPosition = NewPosition(FPosition, Size(), Offset, Origin);
  return FPosition;
}

void TStringStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  // Shrinking drops the bytes past the new size; growing pads with '\0'.
  TranslateOutOfMemory([&] { FDataString.resize(static_cast<size_t>(NewSize), '\0'); });
  if (FPosition > NewSize) FPosition = NewSize;
}

String TStringStream::ReadString(int32_t Count) {
  int64_t size = Size();
  // Answers an empty String where Read would move nothing.
  if (Count <= 0 || FPosition < 0 || FPosition >= size) return String();
  int64_t n = std::min<int64_t>(Count, size - FPosition);
  String result = FDataString.substr(static_cast<size_t>(FPosition), static_cast<size_t>(n));
  FPosition += n;
  return result;
}

void TStringStream::WriteString(const String& AString) {
  // Going through WriteBuffer makes a write that moves nothing raise, for example at a negative
  // position.
  WriteBuffer(AString.data(), static_cast<int64_t>(AString.size()));
}

// ---------------------------------------------------------------- TResourceStream

TResourceStream::TResourceStream(const String& ResName) {
  // The resource bytes are read in place and never owned; Write answers 0 and SetSize raises from
  // the base.
  const EmbeddedResource* res = FindEmbeddedResource(ResName.c_str());
  if (!res) throw EResNotFound("Resource %s not found", {ResName});
  SetPointer(res->Data, static_cast<int64_t>(res->Size));
}
