#include "imaging/model/pixels/iebufferedstream.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/exceptions.h"

namespace {
// A memory stream over the bytes 0 .. N - 1.
struct Source {
  explicit Source(int n) {
    for (int i = 0; i < n; ++i) {
      const auto b = static_cast<uint8_t>(i);
      stream.WriteBuffer(&b, 1);
    }
    stream.SetPosition(0);
  }
  TMemoryStream stream;
};
}  // namespace

TEST(ModelRoutines, BufferedStreamReadsAndSeeks) {
  Source src(10);
  TIEBufferedReadStream s(&src.stream, 4);
  uint8_t buf[16] = {};
  EXPECT_EQ(s.Read(buf, 3), 3);
  EXPECT_EQ(s.Read(buf + 3, 3), 3);
  EXPECT_EQ(s.Read(buf + 6, 10), 4);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buf[i], i);
  EXPECT_EQ(s.Read(buf, 1), 0);
  EXPECT_EQ(s.Size(), 10);

  // From the end the offset counts backwards.
  EXPECT_EQ(s.Seek(0, soEnd), 10);
  EXPECT_EQ(s.Seek(2, soEnd), 8);
  EXPECT_EQ(s.Read(buf, 1), 1);
  EXPECT_EQ(buf[0], 8);
  EXPECT_EQ(s.Position(), 9);
  EXPECT_EQ(s.Seek(-4, soCurrent), 5);
  EXPECT_EQ(s.Read(buf, 2), 2);
  EXPECT_EQ(buf[0], 5);
  EXPECT_EQ(buf[1], 6);
  s.SetPosition(-3);
  EXPECT_EQ(s.Read(buf, 2), 0);

  EXPECT_THROW(s.Write(buf, 1), EStreamError);
}

TEST(ModelRoutines, BufferedStreamStartsAtSourcePosition) {
  Source src(10);
  src.stream.SetPosition(6);
  TIEBufferedReadStream s(&src.stream, 2);
  uint8_t buf[4];
  EXPECT_EQ(s.Position(), 6);
  EXPECT_EQ(s.Read(buf, 4), 4);
  EXPECT_EQ(buf[0], 6);
  EXPECT_EQ(buf[3], 9);
}

TEST(ModelRoutines, BufferedStreamGrowthIsBoundedBySource) {
  Source src(100);
  TIEBufferedReadStream s(&src.stream, 8);
  s.SetPosition(90);
  // A huge count (a corrupt length) grows the buffer only to what is left.
  std::vector<uint8_t> out(100);
  EXPECT_EQ(s.Read(out.data(), 1 << 30), 10);
  EXPECT_LE(s.BufferSize(), 10);
  EXPECT_EQ(out[0], 90);
  EXPECT_EQ(out[9], 99);

  s.SetPosition(0);
  EXPECT_EQ(s.Read(out.data(), 50), 50);  // larger than the buffer: it grows
  EXPECT_EQ(s.BufferSize(), 50);
  EXPECT_EQ(out[49], 49);
}

// Seeking within the bytes already buffered reads nothing more: a reader
// that hops from header to header stays at one read a buffer.
TEST(ModelRoutines, BufferedStreamSeeksInsideItsBufferWithoutReading) {
  struct Counting : TMemoryStream {
    int32_t Read(void* Buffer, int32_t Count) override {
      ++Reads;
      return TMemoryStream::Read(Buffer, Count);
    }
    int32_t Reads = 0;
  } src;
  for (int i = 0; i < 64; ++i) {
    const auto b = static_cast<uint8_t>(i);
    src.WriteBuffer(&b, 1);
  }
  src.SetPosition(0);
  TIEBufferedReadStream s(&src, 32);
  uint8_t b = 0;
  for (int64_t at : {12, 4, 31, 0, 20}) {
    s.SetPosition(at);
    EXPECT_EQ(s.Read(&b, 1), 1);
    EXPECT_EQ(b, at);
  }
  EXPECT_EQ(src.Reads, 1);
  s.SetPosition(40);  // past the buffer
  EXPECT_EQ(s.Read(&b, 1), 1);
  EXPECT_EQ(b, 40);
  EXPECT_EQ(src.Reads, 2);
}
