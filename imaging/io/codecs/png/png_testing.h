// Helpers of the PNG tests: a file's image data taken out, inflated, and put
// back closed early or damaged, each chunk under a sound CRC.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/rtl/byteorder.h"

namespace pngtest {

using Bytes = std::vector<uint8_t>;

// A chunk of Type and Data with its length and CRC.
inline void PutChunk(Bytes& File, const char* Type, const Bytes& Data) {
  uint8_t word[4];
  PutBE32(word, static_cast<uint32_t>(Data.size()));
  File.insert(File.end(), word, word + 4);
  const size_t body = File.size();
  File.insert(File.end(), Type, Type + 4);
  File.insert(File.end(), Data.begin(), Data.end());
  PutBE32(word, static_cast<uint32_t>(crc32(0, &File[body], static_cast<uInt>(File.size() - body))));
  File.insert(File.end(), word, word + 4);
}

// Where the first IDAT chunk begins (its length field), and its data joined
// with that of the IDAT chunks after it (as far as the file holds it).
inline size_t ImageData(const Bytes& Png, Bytes& Data) {
  size_t first = 0;
  Data.clear();
  for (size_t at = 8; at + 12 <= Png.size(); at += 12 + size_t(GetBE32(&Png[at]))) {
    const bool idat = std::memcmp(&Png[at + 4], "IDAT", 4) == 0;
    if (!idat && first != 0) break;
    if (!idat) continue;
    if (first == 0) first = at;
    const auto data = Png.begin() + std::ptrdiff_t(at + 8);
    Data.insert(Data.end(), data, data + std::ptrdiff_t(std::min<size_t>(GetBE32(&Png[at]), Png.size() - at - 8)));
  }
  return first;
}

// The filtered rows a PNG's image data inflates to (an interlaced picture's
// passes one after another).
inline Bytes Inflated(const Bytes& Png) {
  Bytes data, raw(size_t(1) << 16);
  ImageData(Png, data);
  z_stream z{};
  inflateInit(&z);
  z.next_in = data.data();
  z.avail_in = static_cast<uInt>(data.size());
  size_t got = 0;
  for (int ret = Z_OK; ret == Z_OK;) {
    if (got == raw.size()) raw.resize(raw.size() * 2);
    z.next_out = raw.data() + got;
    z.avail_out = static_cast<uInt>(raw.size() - got);
    ret = inflate(&z, Z_NO_FLUSH);
    got = raw.size() - z.avail_out;
  }
  inflateEnd(&z);
  raw.resize(got);
  return raw;
}

// The first Keep bytes of Raw (all when fewer) as a zlib stream that stops
// there, flushed to a whole byte; Damaged, a block of a type deflate does
// not have follows.
inline Bytes DeflatedUpTo(const Bytes& Raw, size_t Keep, bool Damaged) {
  Keep = std::min(Keep, Raw.size());
  Bytes out(compressBound(static_cast<uLong>(Keep)) + 64);
  z_stream z{};
  deflateInit(&z, Z_BEST_SPEED);
  z.next_in = const_cast<uint8_t*>(Raw.data());
  z.avail_in = static_cast<uInt>(Keep);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FULL_FLUSH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  // Final block, type 3.
  if (Damaged) out.insert(out.end(), {0x07, 0xA5, 0x5A, 0xA5, 0x5A});
  return out;
}

// Png with its image data replaced by one IDAT chunk of Data, then IEND.
inline Bytes WithImageData(const Bytes& Png, const Bytes& Data) {
  Bytes ignored;
  Bytes file(Png.begin(), Png.begin() + std::ptrdiff_t(ImageData(Png, ignored)));
  PutChunk(file, "IDAT", Data);
  PutChunk(file, "IEND", {});
  return file;
}

// Png whose image data stops after Keep bytes of its rows, closed by IEND,
// or is damaged there.
inline Bytes ImageDataEndedAt(const Bytes& Png, size_t Keep, bool Damaged) {
  return WithImageData(Png, DeflatedUpTo(Inflated(Png), Keep, Damaged));
}

}  // namespace pngtest
