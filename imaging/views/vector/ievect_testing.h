// Test support for the vector view tests (included by *_test.cpp only): a
// view on the image view fixture, and a reader that splits a layer's block
// into its header, pool entries and inflated records.
#pragma once

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/views/vector/ievect.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/streams.h"

class TImgVectTest : public TImgViewTest {
 public:
  TImgVect* MakeVect(int32_t ClientW = 64, int32_t ClientH = 64) {
    auto* view = new TImgVect(Form.get());
    view->SetBorderStyle(TBorderStyle::bsNone);
    view->SetBounds(0, 0, ClientW, ClientH);
    view->SetParent(Form.get());
    return view;
  }
  // A 4 x 4 ie24RGB image filled with one colour.
  static std::unique_ptr<TIEBitmap> Swatch(uint8_t Red) {
    auto b = std::make_unique<TIEBitmap>();
    b->Allocate(4, 4, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) *b->PixelRGB(x, y) = TRGB{0, 0, Red};
    return b;
  }
  static std::vector<uint8_t> Bytes(TMemoryStream& S) {
    const auto* p = static_cast<const uint8_t*>(S.Memory());
    return std::vector<uint8_t>(p, p + S.Size());
  }
};

// Reads little-endian fields from a byte range; reading past the end fails
// the test and yields zeros.
class TByteCursor {
 public:
  TByteCursor(const uint8_t* P, size_t Size) : FP(P), FSize(Size) {}
  explicit TByteCursor(const std::vector<uint8_t>& B) : TByteCursor(B.data(), B.size()) {}
  bool Take(size_t N) {
    EXPECT_LE(FAt + N, FSize) << "read past the end at " << FAt;
    if (FAt + N > FSize) return false;
    FAt += N;
    return true;
  }
  int32_t Int() { return Take(4) ? static_cast<int32_t>(GetLE32(FP + FAt - 4)) : 0; }
  uint8_t Byte() { return Take(1) ? FP[FAt - 1] : 0; }
  double Double() {
    if (!Take(8)) return 0;
    const uint64_t u = GetLE32(FP + FAt - 8) | (uint64_t(GetLE32(FP + FAt - 4)) << 32);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }
  std::string Str(size_t N) { return Take(N) ? std::string(reinterpret_cast<const char*>(FP + FAt - N), N) : ""; }
  std::string LenStr() { return Str(static_cast<size_t>(Int())); }
  size_t At() const { return FAt; }
  size_t Left() const { return FSize - FAt; }
  const uint8_t* Here() const { return FP + FAt; }

 private:
  const uint8_t* FP;
  size_t FSize;
  size_t FAt = 0;
};

// A layer's block split into its parts.
struct TParsedBlock {
  std::string Magic;
  uint8_t Version = 0;
  int32_t Length = 0;
  double Scale = 0;
  std::vector<int32_t> Counts;
  std::vector<std::vector<uint8_t>> Pngs;  // one per positive count
  std::vector<uint8_t> Deflated;
  std::vector<uint8_t> Inflated;
};

inline std::vector<uint8_t> IEVInflate(const std::vector<uint8_t>& In) {
  std::vector<uint8_t> out;
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = const_cast<Bytef*>(In.data());
  z.avail_in = static_cast<uInt>(In.size());
  uint8_t buf[4096];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the zlib stream";
  inflateEnd(&z);
  return out;
}

// The PNG at the cursor, up to and including its IEND chunk.
inline std::vector<uint8_t> IEVTakePng(TByteCursor& C) {
  const uint8_t* start = C.Here();
  EXPECT_EQ(C.Str(8), std::string("\x89PNG\r\n\x1a\n", 8));
  for (;;) {
    if (C.Left() < 12) return {};
    const uint32_t len = GetBE32(C.Here());
    C.Take(4);
    const std::string type = C.Str(4);
    C.Take(len + 4);
    if (type == "IEND") break;
  }
  return std::vector<uint8_t>(start, C.Here());
}

// The block starting at Offset of Bytes.
inline TParsedBlock IEVParseBlock(const std::vector<uint8_t>& Bytes, size_t Offset = 0) {
  TParsedBlock b;
  TByteCursor c(Bytes.data() + Offset, Bytes.size() - Offset);
  b.Magic = c.Str(3);
  b.Version = c.Byte();
  b.Length = c.Int();
  b.Scale = c.Double();
  const int32_t n = c.Int();
  for (int32_t i = 0; i < n; ++i) {
    b.Counts.push_back(c.Int());
    if (b.Counts.back() > 0) b.Pngs.push_back(IEVTakePng(c));
  }
  if (b.Length < static_cast<int32_t>(c.At()) || Offset + b.Length > Bytes.size()) {
    ADD_FAILURE() << "bad block length " << b.Length;
    return b;
  }
  b.Deflated.assign(c.Here(), Bytes.data() + Offset + b.Length);
  b.Inflated = IEVInflate(b.Deflated);
  return b;
}
