// A stream that never ends, as a device of zeros or a huge file of one
// pattern: it starts with a given head, then repeats the pattern. It counts
// what it hands out, so a test can tell how much of it a reader read. Once
// it has handed out Cap bytes it gives no more, only so that a reader
// without bounds still ends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/rtl/streams.h"

class TEndlessStream : public TStream {
 public:
  // Size is what the stream says it holds: 0 for a device, or a huge number.
  TEndlessStream(std::string Head, std::string Pattern, int64_t Size, int64_t Cap = int64_t(64) << 20)
      : FHead(std::move(Head)), FPattern(std::move(Pattern)), FSize(Size), FCap(Cap) {}

  int32_t Read(void* Buffer, int32_t Count) override {
    const int64_t n = std::clamp<int64_t>(FCap - FDelivered, 0, std::max(Count, 0));
    auto* out = static_cast<char*>(Buffer);
    const auto head = static_cast<int64_t>(FHead.size()), period = static_cast<int64_t>(FPattern.size());
    for (int64_t i = 0, at = FPos; i < n; ++i, ++at)
      out[i] = at < head ? FHead[size_t(at)] : FPattern[size_t((at - head) % period)];
    FPos += n;
    FDelivered += n;
    return static_cast<int32_t>(n);
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    const int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPos : FSize;
    FPos = std::max<int64_t>(0, base + Offset);
    return FPos;
  }
  int64_t Size() override { return FSize; }

  // The bytes handed out by all reads so far.
  int64_t Delivered() const { return FDelivered; }

 private:
  std::string FHead, FPattern;
  int64_t FSize, FCap, FPos = 0, FDelivered = 0;
};
