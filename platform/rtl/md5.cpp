/*
 * Computes MD5 digests. Update copies input into a 64-byte buffer and hands each full buffer to
 * Block, which mixes it into the four-word state. Final pads the message, writes the state out
 * little-endian and resets the object so it can hash another message. MD5 and MD5Hex wrap one
 * Update and one Final over a whole buffer.
 */
#include "platform/rtl/md5.h"

#include <cstring>

namespace {

constexpr uint32_t kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                                 14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                                 4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32)
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Here c comes from kShift and lies between 4 and 23, so neither shift reaches 32.
uint32_t Rotl(uint32_t x, uint32_t c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

TMD5::TMD5() : FState{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, FBuffer{} {}

void TMD5::Block(const uint8_t* p) {
  uint32_t w[16];
  // Words are read little-endian: bytes 01 02 03 04 give 0x04030201.
  for (int i = 0; i < 16; ++i)
    w[i] =
        uint32_t(p[i * 4]) | uint32_t(p[i * 4 + 1]) << 8 | uint32_t(p[i * 4 + 2]) << 16 | uint32_t(p[i * 4 + 3]) << 24;
  uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
  for (uint32_t i = 0; i < 64; ++i) {
    uint32_t f, g;
    // Four rounds of 16 steps each use their own mixing function and their own order of message
    // words; in round two, step 17 takes word (5*17+1)%16 = 6.
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // The four words rotate one place per step, and the results are added to the state rather than
    // replacing it.
    const uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kSine[i] + w[g], kShift[i]);
    a = t;
  }
  FState[0] += a;
  FState[1] += b;
  FState[2] += c;
  FState[3] += d;
}

void TMD5::Update(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // FLength counts bytes over all calls; Final turns it into the bit length.
  FLength += size;
  while (size > 0) {
    // Takes at most what fills the buffer: with FFill 60 and size 10, n is 4, a block runs, and
    // the other 6 bytes start the next buffer.
    const size_t n = size < 64 - FFill ? size : 64 - FFill;
    std::memcpy(FBuffer + FFill, p, n);
    FFill += n;
    p += n;
    size -= n;
    if (FFill == 64) {
      Block(FBuffer);
      FFill = 0;
    }
  }
}

void TMD5::Final(uint8_t digest[16]) {
  // Taken before padding, so the padding bytes are not counted.
  const uint64_t bits = FLength * 8;
  const uint8_t pad = 0x80;
  Update(&pad, 1);
  const uint8_t zero = 0;
  while (FFill != 56) Update(&zero, 1);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (8 * i));
  Update(len, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[i * 4 + j] = static_cast<uint8_t>(FState[i] >> (8 * j));
  *this = TMD5();
}

void MD5(const void* data, size_t size, uint8_t digest[16]) {
  TMD5 m;
  m.Update(data, size);
  m.Final(digest);
}

String MD5Hex(const void* data, size_t size) {
  uint8_t d[16];
  MD5(data, size, d);
  static const char kHex[] = "0123456789abcdef";
  // Each byte gives two digits, high nibble first.
  String s(32, '0');
  for (int i = 0; i < 16; ++i) {
    s[size_t(i) * 2] = kHex[d[i] >> 4];
    s[size_t(i) * 2 + 1] = kHex[d[i] & 15];
  }
  return s;
}
